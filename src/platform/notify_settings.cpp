/*
 * Stores each notice setting under its own preference key as the text "1" or "0". `load` reads the
 * three flags one by one, so any stored text other than "0" counts as on.
 */
#include "platform/notify_settings.h"

#include "platform/prefs.h"

namespace tovio {

namespace {

// With no store, or with a key never written (nullopt, which never equals "0"), the setting reads
// as on.
bool read(const Prefs* prefs, NotifySettings::Key key) {
    if (!prefs) {
        return true;
    }
    return prefs->value(NotifySettings::prefKey(key)) != QStringLiteral("0");
}

}  // namespace

QString NotifySettings::prefKey(Key key) {
    switch (key) {
        case Key::enabled:
            return QStringLiteral("tovio_notifications");
        case Key::previews:
            return QStringLiteral("tovio_notification_previews");
        case Key::sound:
            return QStringLiteral("tovio_notification_sound");
    }
    // Reached only for a value outside the enum; the empty key then names no stored setting.
    return {};
}

NotifySettings NotifySettings::load(const Prefs* prefs) {
    NotifySettings settings;
    settings.enabled = read(prefs, Key::enabled);
    settings.previews = read(prefs, Key::previews);
    settings.sound = read(prefs, Key::sound);
    return settings;
}

bool NotifySettings::save(Prefs* prefs, Key key, bool on) {
    return prefs && prefs->setValue(prefKey(key), on ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace tovio
