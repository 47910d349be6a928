/*
 * Tests the link library's shared profile, texts and app launch. velkProfileJson is checked as
 * pure serialisation. shareVelkProfile and loadVelkProfile run through a profile file that other
 * apps also write, including under concurrent writers. The rest covers extension matching, the rt
 * table with its fallback to t, app descriptions, the launch address and the zoom badge. Tests
 * that change appLang put it back to "en", because the language is process-wide.
 */
#include "link/velk_link.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <thread>

#include "i18n/i18n.h"
#include "link/link_fixture.h"
#include "link/velk_link_text.h"
#include "link/velk_registry.h"
#include "link/velk_zoom_scale.h"

namespace tovio {
namespace {

using test::LinkTest;

// An absent profile path becomes an empty string, so reads fail and writes go nowhere instead of
// throwing.
QString profileFile() {
    return velkProfileFile().value_or(QString());
}

// Only known shared keys are written, trimmed, with blanks dropped, in a fixed order: name, then
// mobile, then facing, regardless of input order. The stamp 42 follows as the text "_at", then
// "_by" set to "tovio"; the foreign key "pet" is left out.
TEST(VelkProfileJson, WritesTheSharedKeysTrimmedInOrderThenStamp) {
    struct Case {
        const char* what;
        VelkProfile profile;
        const char* json;
    };
    const Case cases[] = {
        {"all blank", {{"name", "  "}, {"dob", ""}}, R"({"_at":"42","_by":"tovio"})"},
        {"trimmed", {{"name", "  Asha Rao \n"}}, R"({"name":"Asha Rao","_at":"42","_by":"tovio"})"},
        {"key order, foreign keys left out",
         {{"facing", "East"}, {"mobile", "98"}, {"name", "A"}, {"pet", "cat"}},
         R"({"name":"A","mobile":"98","facing":"East","_at":"42","_by":"tovio"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velkProfileJson(c.profile, 42), QByteArray(c.json)) << c.what;
    }
}

// The returned count is expected to be one less than the built-in app list. The name comes back
// trimmed, plot_l is kept, and _by reads "tovio".
TEST_F(LinkTest, ProfileRoundTripKeepsOtherAppsMembers) {
    EXPECT_EQ(shareVelkProfile({{"name", " Asha "}, {"plot_l", "40"}}),
              velkBuiltInApps().size() - 1);
    VelkProfile back = loadVelkProfile();
    EXPECT_EQ(back.value("name"), "Asha");
    EXPECT_EQ(back.value("plot_l"), "40");
    EXPECT_EQ(back.value("_by"), "tovio");

    // Another app wrote members of its own, numbers among them: read back as texts.
    test::writeAll(profileFile(), R"({"name":"Ravi","age":31,"ok":true,"_by":"notes"})");
    back = loadVelkProfile();
    EXPECT_EQ(back.value("name"), "Ravi");
    EXPECT_EQ(back.value("age"), "31");
    EXPECT_EQ(back.value("ok"), "true");
}

// Each unreadable content loads as an empty profile. Sharing still succeeds and writes a fresh
// file, and the old bytes are kept unchanged in a ".broken" file beside it.
TEST_F(LinkTest, BrokenOrForeignProfileFileIsIgnoredAndTheUsersEntriesSurvive) {
    const QByteArray broken[] = {"{\"name\": \"Asha\"", "[1, 2, 3]", "\"text\"",
                                 QByteArray("\xff\xfe{}", 4)};
    for (const QByteArray& text : broken) {
        test::writeAll(profileFile(), text);
        EXPECT_TRUE(loadVelkProfile().isEmpty()) << text.toStdString();
        // Sharing the user's details still works, and the unreadable file is kept aside.
        EXPECT_GT(shareVelkProfile({{"name", "Asha"}, {"mobile", "98"}}), 0);
        EXPECT_EQ(loadVelkProfile().value("mobile"), "98");
        EXPECT_EQ(test::readAll(profileFile() + ".broken"), text);
    }
}

TEST_F(LinkTest, TwoWritersNeverLeaveTheProfileFileHalfWritten) {
    ASSERT_GT(shareVelkProfile({{"name", "start"}}), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    // Every read must find a whole JSON object written by tovio. A failed open also counts as bad,
    // so the file must exist at every moment while it is being replaced.
    std::thread reader([&] {
        while (!stop) {
            QFile f(profileFile());
            if (f.open(QIODevice::ReadOnly)) {
                const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
                if (!doc.isObject() || doc.object().value("_by").toString() != "tovio") {
                    ++bad;
                }
                ++reads;
            } else {
                ++bad;
            }
        }
    });
    // A long value makes a torn write visible.
    const QString longA(20000, QLatin1Char('a'));
    const QString longB(30000, QLatin1Char('b'));
    std::thread a([&] {
        for (int i = 0; i < 150; ++i)
            shareVelkProfile({{"name", longA}});
    });
    std::thread b([&] {
        for (int i = 0; i < 150; ++i)
            shareVelkProfile({{"business", longB}});
    });
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
    // Exactly one file must remain in the profile folder after all the writes, so no temporary
    // copies are left behind.
    EXPECT_EQ(QDir(QFileInfo(profileFile()).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST(VelkSharedFile, ExtensionTest) {
    struct Case {
        const char* name;
        bool matches;
    };
    const QStringList exts{"png", "jpg"};
    // Matching ignores case and looks only after the last dot, so "a.b.jpg" matches and "png.txt"
    // does not. A bare "jpg" matches, and "photo." does not.
    const Case cases[] = {{"photo.PNG", true},   {"a.b.jpg", true}, {"jpg", true},
                          {"photo.jpeg", false}, {"photo.", false}, {"png.txt", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(VelkSharedFile::hasExtension(c.name, exts), c.matches) << c.name;
    }
}

// Every row has a non-empty entry in every table language, and every profile label, section text
// and built-in description must have a row. rt returns the table entry in a table language, and
// the text itself for a missing row or for English. A language outside the table, such as "sa",
// falls back to t().
TEST(VelkRt, TableHasEveryLanguageAndFallsBackToT) {
    const QStringList texts = velkRtTexts();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts) {
        for (const char* lang : velkRtLanguages) {
            EXPECT_FALSE(velkRtEntry(text, lang).isEmpty()) << text.toStdString() << " " << lang;
        }
    }
    // Every profile label, section and built-in description has a row.
    QStringList needed;
    for (const VelkProfileKey& k : velkProfileKeys)
        needed << QString::fromUtf8(k.label);
    for (const VelkSection& s : velkSections())
        needed << s.title << s.description;
    for (const VelkApp& a : velkBuiltInApps())
        needed << a.about;
    for (const QString& text : needed) {
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    }

    appLang().set("hi");
    EXPECT_EQ(rt("Name"), velkRtEntry("Name", "hi"));
    EXPECT_EQ(rt("no such row"), "no such row");
    appLang().set("en");
    EXPECT_EQ(rt("Name"), "Name");
    appLang().set("sa");  // outside the table: the general lookup
    EXPECT_EQ(rt("Name"), t("Name"));
    appLang().set("en");
}

// The app's own translation for the current language wins only when it is non-empty; an empty one
// falls back to rt(about), and English shows about unchanged.
TEST(VelkAbout, OwnTranslationFirstThenTable) {
    VelkApp app = velkBuiltInApps().at(1);
    app.aboutT = {{"hi", "अपना विवरण"}};
    appLang().set("hi");
    EXPECT_EQ(velkAbout(app), "अपना विवरण");
    app.aboutT = {{"hi", ""}};
    EXPECT_EQ(velkAbout(app), rt(app.about));
    appLang().set("en");
    EXPECT_EQ(velkAbout(app), app.about);
}

// The launch address is the current origin, /static/, the app's web folder and a fixed query.
// Every built-in app counts as installed, and no link has been opened at start.
TEST_F(LinkTest, AppLaunchAddressAndPresentApps) {
    VelkApp app = velkBuiltInApps().at(1);
    EXPECT_EQ(velkAppLaunchUrl(app), origin + "/static/" + app.web + "/?do=home&from=tovio");
    EXPECT_EQ(installedVelkApps().size(), velkBuiltInApps().size());
    EXPECT_TRUE(initialVelkLink().kind.isEmpty());
}

// 1.005 rounds to no badge, while 1.5 and 1.8 show the percentage and the return to 100%. A change
// from 1.0 to 1.005 does not count as a scale change; one to 1.02 does.
TEST(VelkZoomScale, BadgeText) {
    EXPECT_EQ(velkZoomBadgeText(1.0), "");
    EXPECT_EQ(velkZoomBadgeText(1.005), "");
    EXPECT_EQ(velkZoomBadgeText(1.5), "150%  →  100%");
    EXPECT_EQ(velkZoomBadgeText(1.8), "180%  →  100%");
    EXPECT_FALSE(velkZoomScaleChanged(1.0, 1.005));
    EXPECT_TRUE(velkZoomScaleChanged(1.0, 1.02));
}

}  // namespace
}  // namespace tovio
