// Checks over the packaged catalogue, assets/i18n.json.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "i18n/i18n.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The path is built from the TOVIO_SOURCE_DIR environment variable, so these tests read the
// catalogue in the source tree; an unset variable gives QDir(""), which resolves against the
// working directory.
QString sourceCatalogue() {
    return QDir(qEnvironmentVariable("TOVIO_SOURCE_DIR")).filePath(u"assets/i18n.json"_s);
}

// Same relative path under TOVIO_BIN_DIR; PackagedBesideTheExecutables requires this copy to match
// the source file byte for byte.
QString packagedCatalogue() {
    return QDir(qEnvironmentVariable("TOVIO_BIN_DIR")).filePath(u"assets/i18n.json"_s);
}

// Parse problems are reported as non-fatal expectations, so the test keeps running with whatever
// doc.object() yields, which is an empty object for a failed parse or a non-object document. Later
// checks then see no languages.
QJsonObject catalogue() {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(sourceCatalogue()), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isObject());
    return doc.object();
}

// Texts the display formats and the start-up screens show; each must be translated.
const char* const kRequired[] = {"Today",
                                 "Yesterday",
                                 "online",
                                 "last seen today at",
                                 "last seen yesterday at",
                                 "last seen",
                                 "This message was deleted",
                                 "Photo",
                                 "Video",
                                 "Voice message",
                                 "Document",
                                 "created the group",
                                 "added",
                                 "removed",
                                 "left",
                                 "changed the group name to",
                                 "changed the group photo",
                                 "started a secret chat",
                                 "joined. Messages are now end-to-end encrypted.",
                                 "turned off disappearing messages",
                                 "set messages to disappear after",
                                 "Video call",
                                 "Voice call",
                                 "Missed video call",
                                 "Missed voice call",
                                 "Call declined",
                                 "Call cancelled",
                                 "Off",
                                 "30 seconds",
                                 "5 minutes",
                                 "1 hour",
                                 "1 day",
                                 "1 week",
                                 "Try again",
                                 "Could not reach the server. Check your internet connection."};

// The expected set is every appLanguages code except "en". The catalogue's top-level keys must
// equal it exactly, so a missing language and an extra one both fail; the count comes from
// appLanguages, not from the test name.
TEST(CatalogueFileTest, HasExactlyTheSixteenOtherLanguages) {
    QSet<QString> expected;
    for (const AppLanguage& lang : appLanguages) {
        if (lang.code != std::string_view("en")) {
            expected.insert(QString::fromLatin1(lang.code));
        }
    }
    const QStringList keys = catalogue().keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expected);
}

// The texts to check are kRequired plus every key found in any language. A text translated in one
// language must therefore be translated in all of them.
TEST(CatalogueFileTest, EveryTextIsTranslatedInEveryLanguage) {
    const QJsonObject all = catalogue();
    QSet<QString> texts;
    for (const char* text : kRequired) {
        texts.insert(QString::fromUtf8(text));
    }
    for (const QJsonValue& lang : all) {
        const QStringList keys = lang.toObject().keys();
        texts.unite(QSet<QString>(keys.begin(), keys.end()));
    }

    static const QRegularExpression latinLetter(u"[A-Za-z]"_s);
    static const QRegularExpression digits(u"[0-9]+"_s);
    // Product names and placeholders stay as they are in every language.
    static const QRegularExpression kept(u"Tovio|SOLVAR|WhatsApp|\\{\\w+\\}"_s);
    for (auto lang = all.begin(); lang != all.end(); ++lang) {
        // Asserting here stops the test at the first language whose value is not an object, since
        // its entries cannot be looked up.
        ASSERT_TRUE(lang.value().isObject()) << lang.key().toStdString();
        const QJsonObject entries = lang.value().toObject();
        for (const QString& text : texts) {
            const std::string where = lang.key().toStdString() + ": " + text.toStdString();
            const QJsonValue value = entries.value(text);
            ASSERT_TRUE(value.isString()) << where << " is missing";
            const QString translated = value.toString();
            EXPECT_FALSE(translated.isEmpty()) << where;
            // Leading or trailing whitespace counts as a fault, e.g. "आज " fails against "आज".
            EXPECT_EQ(translated, translated.trimmed()) << where;
            // Every language here has its own script: English left in is an oversight.
            EXPECT_FALSE(QString(translated).remove(kept).contains(latinLetter))
                << where << " -> " << translated.toStdString();
            // Each product name or {placeholder} in the English text must reappear unchanged in
            // the translation; e.g. a text containing "{name}" needs "{name}" in every language.
            for (auto it = kept.globalMatch(text); it.hasNext();) {
                EXPECT_TRUE(translated.contains(it.next().captured())) << where;
            }
            // Numbers stay as they are written in the English text.
            auto it = digits.globalMatch(text);
            // Each run of ASCII digits in the English text must appear literally in the
            // translation. "30 seconds" therefore needs "30", and a translation written only in
            // native digits fails.
            while (it.hasNext()) {
                EXPECT_TRUE(translated.contains(it.next().captured())) << where;
            }
        }
    }
}

TEST(CatalogueFileTest, PackagedBesideTheExecutables) {
    EXPECT_EQ(readFile(packagedCatalogue()), readFile(sourceCatalogue()));
}

// Loads the packaged copy and walks every listed language. "Try again" is in kRequired, so it must
// differ from English in every other language and stay unchanged only for "en".
TEST(CatalogueFileTest, LoadsAndTranslates) {
    initI18n(nullptr, packagedCatalogue());
    for (const AppLanguage& lang : appLanguages) {
        setLang(QString::fromLatin1(lang.code), nullptr);
        const bool english = lang.code == std::string_view("en");
        EXPECT_EQ(t(u"Try again"_s) == u"Try again"_s, english) << lang.code;
    }
    // Language and catalogue are process-wide, so English and an empty catalogue path are restored
    // for whatever test runs next in this process.
    setLang(u"en"_s, nullptr);
    initI18n(nullptr, QString());
}

}  // namespace
}  // namespace tovio
