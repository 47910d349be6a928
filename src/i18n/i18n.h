#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace tovio {

class Prefs;

// One interface language: its code and its own name as the language menu shows it.
struct AppLanguage {
    const char* code;
    const char* name;  // UTF-8
};

// The interface languages, in the order of the language menu.
inline constexpr std::array<AppLanguage, 17> appLanguages{{
    {"en", "English"},
    {"hi", "हिंदी"},
    {"mr", "मराठी"},
    {"bn", "বাংলা"},
    {"te", "తెలుగు"},
    {"ta", "தமிழ்"},
    {"gu", "ગુજરાતી"},
    {"kn", "ಕನ್ನಡ"},
    {"ml", "മലയാളം"},
    {"pa", "ਪੰਜਾਬੀ"},
    {"or", "ଓଡ଼ିଆ"},
    {"as", "অসমীয়া"},
    {"ne", "नेपाली"},
    {"sa", "संस्कृतम्"},
    {"mai", "मैथिली"},
    {"kok", "कोंकणी"},
    {"doi", "डोगरी"},
}};

bool isAppLanguage(const QString& code);

// The current interface language ("en" at start). One per process; `changed` fires on every
// change so that the interface can translate itself again.
class AppLang : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString code READ code NOTIFY changed)

  public:
    QString code() const { return code_; }
    // Any code is taken as it is; `setLang` is the checked, persisted way to switch.
    void set(const QString& code);

  signals:
    void changed(const QString& code);

  private:
    QString code_ = QStringLiteral("en");
};

AppLang& appLang();

// The English interface text in the current language; the text itself when the catalogue has
// no translation for it (and always for English and for the empty text).
QString t(const QString& text);

// Switches to `code` (English when it is not an interface language) and keeps the choice under
// "app_lang" in `prefs` (may be null). A store that cannot be written is ignored.
void setLang(const QString& code, Prefs* prefs);

// Where the packaged catalogue is: assets/i18n.json beside the executable.
QString defaultCatalogueFile();

// Loads the catalogue from `file` and restores the saved language from `prefs` (may be null).
// Never fails: a catalogue that is missing or malformed anywhere leaves every language in
// English, and an unknown or unreadable saved language leaves English.
void initI18n(Prefs* prefs, const QString& file = defaultCatalogueFile());

}  // namespace tovio
