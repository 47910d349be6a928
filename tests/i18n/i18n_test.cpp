/*
 * Tests the process-wide translation state: the appLanguages table, t() lookups through the
 * current language, catalogue loading with initI18n, and setLang with its change signal and Prefs
 * storage. The fixture writes catalogues into a temporary folder. Its TearDown restores English
 * and an empty catalogue because both are global and would otherwise leak into later tests. Tests
 * call initI18n both before and after setLang to show either order takes effect.
 */
#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "platform/prefs.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

// A catalogue written to a temporary file, the process-wide language put back afterwards.
class I18nTest : public ::testing::Test {
  protected:
    void TearDown() override {
        setLang(u"en"_s, nullptr);
        initI18n(nullptr, QString());
    }

    // Every call writes the same file name with Truncate, so each catalogue replaces the previous
    // one's content; the returned path is what initI18n is given.
    QString writeCatalogue(const QByteArray& json) {
        QFile file(dir_.file(u"i18n.json"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        return file.fileName();
    }

    test::TempDir dir_;
    // Members are built in declaration order, so dir_ exists before prefs_ places prefs.ini inside
    // it.
    Prefs prefs_{dir_.file(u"prefs.ini"_s)};
};

// The "en" entry maps Photo to Picture; TranslatesThroughTheCurrentLanguage shows English still
// returns "Photo", so this entry is never used.
constexpr const char* kGood = R"({
    "hi": {"Photo": "फ़ोटो", "Today": "आज"},
    "ta": {"Photo": "புகைப்படம்"},
    "en": {"Photo": "Picture"}
})";

// The order checked is the menu order, so inserting a language anywhere but the end breaks the
// index checks for names at 1 (hi) and 16 (doi).
TEST(AppLanguagesTest, MenuOrder) {
    const char* const codes[] = {"en", "hi", "mr", "bn", "te", "ta",  "gu",  "kn", "ml",
                                 "pa", "or", "as", "ne", "sa", "mai", "kok", "doi"};
    ASSERT_EQ(appLanguages.size(), std::size(codes));
    for (size_t i = 0; i < appLanguages.size(); ++i) {
        EXPECT_STREQ(appLanguages[i].code, codes[i]) << i;
        EXPECT_TRUE(isAppLanguage(QString::fromLatin1(codes[i])));
    }
    EXPECT_STREQ(appLanguages[1].name, "हिंदी");
    EXPECT_STREQ(appLanguages[16].name, "डोगरी");
    EXPECT_FALSE(isAppLanguage(u"fr"_s));
    EXPECT_FALSE(isAppLanguage(QString()));
}

TEST_F(I18nTest, TranslatesThroughTheCurrentLanguage) {
    initI18n(nullptr, writeCatalogue(kGood));
    EXPECT_EQ(t(u"Photo"_s), u"Photo"_s);  // English never consults the catalogue

    setLang(u"hi"_s, nullptr);
    EXPECT_EQ(t(u"Photo"_s), u"फ़ोटो"_s);
    EXPECT_EQ(t(u"Video"_s), u"Video"_s);  // missing in Hindi: the English text
    EXPECT_EQ(t(QString()), QString());

    setLang(u"ta"_s, nullptr);
    EXPECT_EQ(t(u"Photo"_s), u"புகைப்படம்"_s);
    // Tamil has no "Today" entry, so the English text comes back rather than another language's
    // translation.
    EXPECT_EQ(t(u"Today"_s), u"Today"_s);

    setLang(u"mr"_s, nullptr);  // a language the catalogue does not have
    EXPECT_EQ(t(u"Photo"_s), u"Photo"_s);
}

// The language is set before any catalogue is loaded. Reloading replaces the whole table, so the
// second file's "Today" wins with no further setLang.
TEST_F(I18nTest, ReloadingTheCatalogueUpdatesTheCurrentLanguage) {
    setLang(u"hi"_s, nullptr);
    initI18n(nullptr, writeCatalogue(kGood));
    EXPECT_EQ(t(u"Today"_s), u"आज"_s);
    initI18n(nullptr, writeCatalogue(R"({"hi": {"Today": "आज का दिन"}})"));
    EXPECT_EQ(t(u"Today"_s), u"आज का दिन"_s);
}

// Any malformed part throws the whole catalogue away: every language shows English.
TEST_F(I18nTest, MalformedCatalogueFallsBackToEnglish) {
    const std::pair<const char*, QByteArray> cases[] = {
        {"one language is a list", R"({"hi": ["Photo"], "ta": {"Photo": "புகைப்படம்"}})"},
        {"one language is text", R"({"ta": {"Photo": "புகைப்படம்"}, "hi": "x"})"},
        {"top level is a list", R"([{"ta": {"Photo": "புகைப்படம்"}}])"},
        {"broken JSON", R"({"ta": {"Photo": "புகைப்படம்")"},
        {"empty file", ""},
        {"not UTF-8 JSON", "\xff\xfe\x00{"},
    };
    // Each case first loads kGood, so the English result shows the bad file discarded an earlier
    // good table rather than never having had one.
    for (const auto& [what, json] : cases) {
        initI18n(nullptr, writeCatalogue(kGood));
        initI18n(nullptr, writeCatalogue(json));
        setLang(u"ta"_s, nullptr);
        EXPECT_EQ(t(u"Photo"_s), u"Photo"_s) << what;
        setLang(u"en"_s, nullptr);
    }
    initI18n(nullptr, dir_.file(u"missing.json"_s));
    setLang(u"ta"_s, nullptr);
    EXPECT_EQ(t(u"Photo"_s), u"Photo"_s) << "missing file";
}

// Non-string values are turned into their text form: 5 gives "5", true gives "true" and 0.5 gives
// "0.5".
TEST_F(I18nTest, EntriesThatAreNotTextAreTakenAsText) {
    initI18n(nullptr, writeCatalogue(R"({"hi": {"Five": 5, "Yes": true, "Half": 0.5}})"));
    setLang(u"hi"_s, nullptr);
    EXPECT_EQ(t(u"Five"_s), u"5"_s);
    EXPECT_EQ(t(u"Yes"_s), u"true"_s);
    EXPECT_EQ(t(u"Half"_s), u"0.5"_s);
}

// The changed signal carries the new code as its first argument and fires only when the code
// really changes. An unlisted code is stored as "en" and counts as a change from "kn", giving a
// second notice.
TEST_F(I18nTest, SetLangPersistsAndNotifies) {
    QSignalSpy spy(&appLang(), &AppLang::changed);
    setLang(u"kn"_s, &prefs_);
    EXPECT_EQ(appLang().code(), u"kn"_s);
    EXPECT_EQ(prefs_.value(u"app_lang"_s), u"kn"_s);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"kn"_s);

    setLang(u"kn"_s, &prefs_);  // no change, no notice
    EXPECT_EQ(spy.count(), 1);

    setLang(u"klingon"_s, &prefs_);  // unlisted: English, and English is stored
    EXPECT_EQ(appLang().code(), u"en"_s);
    EXPECT_EQ(prefs_.value(u"app_lang"_s), u"en"_s);
    EXPECT_EQ(spy.count(), 2);
}

// Only an exact listed code is restored; "HI" fails because the match is case-sensitive, and empty
// or absent values give English. start.ini is reused, so each case resets the language and removes
// the key first.
TEST_F(I18nTest, StartRestoresOnlyAListedLanguage) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {u"ml"_s, u"ml"_s}, {u"doi"_s, u"doi"_s}, {u"xx"_s, u"en"_s},
        {u"HI"_s, u"en"_s}, {QString(), u"en"_s}, {std::nullopt, u"en"_s},
    };
    for (const auto& [stored, expected] : cases) {
        setLang(u"en"_s, nullptr);
        Prefs prefs(dir_.file(u"start.ini"_s));
        prefs.remove(u"app_lang"_s);
        if (stored) {
            prefs.setValue(u"app_lang"_s, *stored);
        }
        initI18n(&prefs, writeCatalogue(kGood));
        EXPECT_EQ(appLang().code(), expected) << stored.value_or(u"(none)"_s).toStdString();
    }
}

// The file holds NUL and 0xff bytes plus a broken section header; whatever Prefs makes of it,
// start-up must end in English.
TEST_F(I18nTest, UnreadablePreferencesLeaveEnglish) {
    QFile garbage(dir_.file(u"garbage.ini"_s));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x00\x01[\xff\n=\n");
    garbage.close();
    Prefs prefs(garbage.fileName());
    initI18n(&prefs, writeCatalogue(kGood));
    EXPECT_EQ(appLang().code(), u"en"_s);
}

}  // namespace
}  // namespace tovio
