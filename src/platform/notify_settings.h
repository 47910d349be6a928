#pragma once

#include <QString>

namespace tovio {

class Prefs;

// The user's choices about desktop notices, kept in the preference store; every one is on
// until it is turned off.
struct NotifySettings {
    enum class Key { enabled, previews, sound };

    bool enabled = true;   // notices at all
    bool previews = true;  // who wrote and what; off, a notice says only that a message came
    bool sound = true;

    // Missing or unreadable values read as on.
    static NotifySettings load(const Prefs* prefs);
    // False when the store cannot be written.
    static bool save(Prefs* prefs, Key key, bool on);
    static QString prefKey(Key key);
};

}  // namespace tovio
