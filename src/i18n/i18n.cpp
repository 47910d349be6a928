/*
 * Holds the interface translations for the whole process. initI18n reads one JSON file, mapping
 * each language code to a table from English text to translated text, into a static catalogue.
 * Each language switch re-points a single table pointer, so `t` costs one hash lookup. A language
 * set before loading gets its table when initI18n calls pickTable again. setLang checks the code
 * and stores it, while AppLang::set takes any code and notifies listeners through `changed`.
 */
#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "platform/prefs.h"

namespace tovio {

namespace {

using Table = QHash<QString, QString>;
using Catalogue = QHash<QString, Table>;

// Preference key under which setLang stores the chosen code and initI18n reads it back.
const QString kPrefKey = QStringLiteral("app_lang");

// A function-local static, so the catalogue exists on first use whatever the order of static
// initialisation.
Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

// The table of the current language, or null for English and for languages without one.
// Kept in step with `appLang` and the catalogue so that `t` is a single hash lookup.
const Table* currentTable = nullptr;

// Cleared first so that English, or a code without a table, falls back to returning the text
// unchanged. The pointer points into the catalogue, which is why initI18n picks again right after
// replacing it.
void pickTable(const QString& code) {
    currentTable = nullptr;
    if (code == QLatin1String("en")) {
        return;
    }
    const auto it = catalogue().constFind(code);
    if (it != catalogue().cend()) {
        currentTable = &it.value();
    }
}

// Turns any JSON value into a string, so an entry of an unexpected kind still loads. A number goes
// through QVariant (3 reads "3"), arrays and objects become compact JSON, and null reads "null".
QString textOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double:
            return v.toVariant().toString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default:
            return QStringLiteral("null");
    }
}

// The whole catalogue, or none when any part of it is malformed.
std::optional<Catalogue> readCatalogue(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    Catalogue result;
    const QJsonObject root = doc.object();
    // Each top-level member is one language; one that is not an object rejects the whole file
    // rather than loading part of the catalogue.
    for (auto lang = root.begin(); lang != root.end(); ++lang) {
        if (!lang.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject entries = lang.value().toObject();
        Table table;
        table.reserve(entries.size());
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            table.insert(e.key(), textOf(e.value()));
        }
        result.insert(lang.key(), std::move(table));
    }
    return result;
}

}  // namespace

bool isAppLanguage(const QString& code) {
    for (const AppLanguage& lang : appLanguages) {
        if (code == QLatin1String(lang.code)) {
            return true;
        }
    }
    return false;
}

void AppLang::set(const QString& code) {
    if (code == code_) {
        return;
    }
    code_ = code;
    pickTable(code_);
    emit changed(code_);
}

AppLang& appLang() {
    // Never destroyed: listeners may still disconnect from it while the process ends.
    static AppLang* const instance = new AppLang;
    return *instance;
}

QString t(const QString& text) {
    if (currentTable == nullptr || text.isEmpty()) {
        return text;
    }
    const auto it = currentTable->constFind(text);
    return it == currentTable->cend() ? text : it.value();
}

void setLang(const QString& code, Prefs* prefs) {
    // An unknown code such as "xx" falls back to "en", so only menu languages are ever stored.
    const QString chosen = isAppLanguage(code) ? code : QStringLiteral("en");
    appLang().set(chosen);
    if (prefs != nullptr) {
        prefs->setValue(kPrefKey, chosen);  // a store that cannot be written is ignored
    }
}

QString defaultCatalogueFile() {
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("assets/i18n.json"));
}

void initI18n(Prefs* prefs, const QString& file) {
    // Replacing the catalogue frees the old tables, so the table pointer is picked again at once
    // for the language already in use.
    catalogue() = readCatalogue(file).value_or(Catalogue{});
    pickTable(appLang().code());

    if (prefs == nullptr) {
        return;
    }
    const std::optional<QString> saved = prefs->value(kPrefKey);
    // The saved code goes to AppLang::set directly because it is checked here and needs no write
    // back to the store.
    if (saved && isAppLanguage(*saved)) {
        appLang().set(*saved);
    }
}

}  // namespace tovio
