/*
 * Tests reading placements from JSON, laying them out by position and closed state, parsing their
 * colours, counting down to a time, and how VelkPlaces fetches, stores and keeps them per
 * language. Pure readers such as VelkPlaces::list, velkReadPlacesAnswer, velkPlaceColour and
 * velkCountdownText are checked with tables of cases. The LinkTest cases drive the shared
 * VelkPlaces instance against a demo server. They replace its clock with setClock, so the day
 * change at 18:30 UTC, midnight in India, can be crossed on demand. Preferences under velk.places
 * keep closes and copies across restart().
 */
#include "link/velk_places.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>

#include "link/link_fixture.h"
#include "link/velk_link.h"
#include "support/async.h"
#include "support/scripted_server.h"

namespace tovio {
namespace {

using test::await;
using test::LinkTest;

// Reads a literal through VelkPlaces::list, the same reader that turns a stored copy back into
// places.
QList<VelkPlace> places(const char* json) {
    return VelkPlaces::list(QByteArray(json));
}

// Collects ids in list order, so the layout checks compare both which places are there and their
// order.
QStringList ids(const QList<VelkPlace>& list) {
    QStringList out;
    for (const VelkPlace& p : list)
        out << p.id;
    return out;
}

TEST(VelkPlacesLayout, VisiblePlacementsByPosition) {
    const auto items = places(R"([{"id":"t1","pos":"top"},{"id":"s","pos":"side"},
        {"id":"p1","pos":"popup"},{"id":"b","pos":" bottom "},{"id":"p2","pos":"popup"},
        {"id":7,"pos":"top"}, 5])");
    // Seven elements give six places: the bare number 5 is dropped, while the numeric id 7 is kept
    // and read as the text "7".
    ASSERT_EQ(items.size(), 6);
    // " bottom " is trimmed before its position is matched; the side place lands in none of the
    // lists, as the last check shows.
    VelkPlacesLayout layout = velkPlacesLayout(items, {});
    EXPECT_EQ(ids(layout.top), QStringList({"t1", "7"}));
    EXPECT_EQ(ids(layout.bottom), QStringList{"b"});
    EXPECT_EQ(ids(layout.popup), QStringList({"p1", "p2"}));
    // Closed ids are taken out of every list: with p1 closed only p2 stays in popup, and closing 7
    // removes it from top.
    layout = velkPlacesLayout(items, {"p1", "7"});  // closing the first popup brings the next
    EXPECT_EQ(ids(layout.popup), QStringList{"p2"});
    EXPECT_EQ(ids(layout.top), QStringList{"t1"});
    // A list whose only place has the side position gives an empty layout.
    EXPECT_TRUE(velkPlacesLayout(places(R"([{"id":"s","pos":"side"}])"), {}).empty());
}

TEST(VelkPlaceColour, SixHexDigitsExactly) {
    struct Case {
        const char* value;
        std::optional<QRgb> rgb;
    };
    // Only '#' followed by exactly six hex digits, of either case, is accepted. velkPlaceColour
    // does no trimming itself, so a leading space fails; the reader trims members before calling
    // it.
    const Case cases[] = {{"#1e6F5c", qRgb(0x1e, 0x6f, 0x5c)},
                          {"#FFFFFF", qRgb(255, 255, 255)},
                          {"#12345", std::nullopt},
                          {"123456", std::nullopt},
                          {"#1234567", std::nullopt},
                          {"#12345g", std::nullopt},
                          {" #123456", std::nullopt},
                          {"", std::nullopt}};
    for (const Case& c : cases) {
        const auto colour = velkPlaceColour(c.value);
        ASSERT_EQ(colour.has_value(), c.rgb.has_value()) << c.value;
        if (colour) {
            EXPECT_EQ(colour->rgba(), *c.rgb) << c.value;
        }
    }
}

TEST(VelkCountdown, DaysHoursMinutesOrAfter) {
    // 2027-01-14 09:00 in India is 03:30 UTC.
    const QDateTime target(QDate(2027, 1, 14), QTime(3, 30), QTimeZone::utc());
    struct Case {
        const char* until;
        qint64 secondsBefore;
        const char* text;
    };
    // Example: 50 h 5 min 30 s before the target gives 2 days 2 hours 5 minutes, with the seconds
    // dropped, and under a day the day part is left out. A time with no zone is read as Indian
    // time, one ending in Z as written, and an unreadable or empty time gives the after text, as a
    // past target does.
    const Case cases[] = {
        {"2027-01-14T09:00", 50 * 3600 + 5 * 60 + 30, "2d 2h 5m"},
        {"2027-01-14T09:00", 45 * 60, "0h 45m"},
        {"2027-01-14T09:00", 0, "0h 0m"},
        {"2027-01-14T09:00", -60, "after"},
        {"2027-01-14T03:30:00Z", 3600, "1h 0m"},  // a full time read as it is
        {"soon", 3600, "after"},
        {"", 3600, "after"},
    };
    for (const Case& c : cases) {
        // The now passed in is the target moved back by secondsBefore, so a negative value puts
        // now after the target.
        EXPECT_EQ(velkCountdownText(c.until, "after", target.addSecs(-c.secondsBefore)), c.text)
            << c.until << " " << c.secondsBefore;
    }
}

TEST_F(LinkTest, TodayIsTheIndianDate) {
    VelkPlaces& p = VelkPlaces::instance();
    // 18:29 UTC is 23:59 in India (UTC+5:30), still the 7th; one minute later it is midnight and
    // the 8th.
    p.setClock([] { return QDateTime(QDate(2026, 12, 7), QTime(18, 29), QTimeZone::utc()); });
    EXPECT_EQ(p.today(), "2026-12-07");
    p.setClock([] { return QDateTime(QDate(2026, 12, 7), QTime(18, 30), QTimeZone::utc()); });
    EXPECT_EQ(p.today(), "2026-12-08");
}

TEST_F(LinkTest, ClosedTodayStaysClosedUntilTomorrow) {
    copyDemoSite();
    startServer();
    QDateTime now(QDate(2026, 12, 8), QTime(10, 0), QTimeZone::utc());
    VelkPlaces& p = VelkPlaces::instance();
    // The clock reads now by reference, so assigning to now moves the time the instance sees.
    p.setClock([&now] { return now; });
    QSignalSpy items(&p, &VelkPlaces::itemsChanged);
    p.start();
    // start() fetches in the background; the wait gives the first itemsChanged up to five seconds.
    ASSERT_TRUE(items.wait(5000));
    EXPECT_EQ(ids(p.items()), QStringList({"welcome-strip", "festival-card"}));
    p.close("festival-card");
    EXPECT_TRUE(p.closed().contains("festival-card"));
    // A close is stored under the place id as the Indian date it happened on.
    EXPECT_EQ(prefs->value("velk.places.closed.festival-card"), "2026-12-08");

    // Later the same Indian day (before 18:30 UTC), a new start keeps it closed and shows the
    // stored items at once.
    server.reset();
    goOffline();
    restart();
    // 18:00 UTC is 23:30 in India, still the 8th, so the stored close date still matches today.
    now = QDateTime(QDate(2026, 12, 8), QTime(18, 0), QTimeZone::utc());
    p.setClock([&now] { return now; });
    p.start();
    // With the server gone, start() fills the items from the stored copy at once, with no signal
    // to wait for.
    EXPECT_EQ(ids(p.items()), QStringList({"welcome-strip", "festival-card"}));
    EXPECT_TRUE(p.closed().contains("festival-card"));
    EXPECT_EQ(ids(velkPlacesLayout(p.items(), p.closed()).popup), QStringList{});

    // The next Indian day it is shown again.
    restart();
    // 18:31 UTC is 00:01 on the 9th in India, so the close stored for the 8th no longer applies.
    now = QDateTime(QDate(2026, 12, 8), QTime(18, 31), QTimeZone::utc());
    p.setClock([&now] { return now; });
    p.start();
    EXPECT_FALSE(p.closed().contains("festival-card"));
    EXPECT_EQ(ids(velkPlacesLayout(p.items(), p.closed()).popup), QStringList{"festival-card"});
}

TEST_F(LinkTest, PlacementsFollowTheLanguageAndKeepThemOnBadAnswers) {
    copyDemoSite();
    startServer();
    VelkPlaces& p = VelkPlaces::instance();
    // refresh takes the language code; a good answer replaces the items and stores the copy under
    // a key ending in that code.
    await(p.refresh("hi"));
    ASSERT_EQ(p.items().size(), 2);
    EXPECT_EQ(p.items().first().title, "Tovio में आपका स्वागत है");
    EXPECT_TRUE(prefs->value("velk.places.hi").has_value());

    // Bad answers keep the placements and the stored copy.
    const QString stored = prefs->value("velk.places.hi").value_or("");
    test::ScriptedServer bad;
    origin = bad.origin();
    // Points the link at the scripted server, which answers each case below with the body and
    // status set just before the refresh.
    setVelkEnv({origin, prefs.get(), dir.file("support"), temp()});
    struct Case {
        const char* what;
        int status;
        const char* body;
    };
    const Case cases[] = {{"ok false", 200, R"({"ok": false, "items": []})"},
                          {"no ok", 200, R"({"items": []})"},
                          {"status 500", 500, R"({"ok": true, "items": []})"},
                          {"not JSON", 200, "{"}};
    for (const Case& c : cases) {
        bad.json("GET", "/api/v1/apps/placements", c.body, c.status);
        await(p.refresh("hi"));
        EXPECT_EQ(p.items().size(), 2) << c.what;
        // The stored copy is compared as text, so a bad answer must not rewrite it at all.
        EXPECT_EQ(prefs->value("velk.places.hi").value_or(""), stored) << c.what;
    }
    // The request names the app and the language, and carries no cookie.
    const auto request = bad.last();
    // The query and the headers are read from the last request the scripted server received.
    EXPECT_EQ(request.query, "app=tovio&lang=hi");
    EXPECT_FALSE(request.header("Cookie").has_value());
    server.reset();
    goOffline();
    await(p.refresh("hi"));  // no answer: kept
    EXPECT_EQ(p.items().size(), 2);
}

TEST(VelkPlacesOpen, OnlyWebMailAndPhoneAddresses) {
    struct Case {
        const char* url;
        bool openable;
    };
    // Addresses are trimmed before the check; only http, https, tel and mailto pass, and an empty
    // text fails.
    const Case cases[] = {{"https://example.com/x", true},
                          {" http://example.com ", true},
                          {"tel:+911234", true},
                          {"mailto:a@example.com", true},
                          {"javascript:alert(1)", false},
                          {"file:///etc/passwd", false},
                          {"", false},
                          {"solvar-notes://home", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(VelkPlaces::openable(c.url), c.openable) << c.url;
    }
}

TEST(VelkPlaceItems, ItemMembersAsTexts) {
    const auto list = places(R"([{"id":"b","type":"buttons","items":[
        {"label":"Go","url":"https://x","kind":"ghost"},{"label":3,"kind":" ghost"},7,
        {"title":"Card","img":"https://x/i.png","icon":"🎉","text":null}]}])");
    const auto& items = list.first().items;
    // The bare 7 among the items is dropped, leaving three. In the rest, the number label becomes
    // "3", a missing url becomes empty and a null text becomes empty.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).url, "https://x");
    EXPECT_TRUE(items.at(0).ghost);
    EXPECT_EQ(items.at(1).label, "3");
    EXPECT_EQ(items.at(1).url, "");
    EXPECT_FALSE(items.at(1).ghost);  // item members are taken as they are, not trimmed
    EXPECT_EQ(items.at(2).title, "Card");
    EXPECT_EQ(items.at(2).img, "https://x/i.png");
    EXPECT_EQ(items.at(2).icon, "🎉");
    EXPECT_EQ(items.at(2).text, "");
}

TEST(VelkPlaceRead, MembersTrimmedAndKindsParsedOnce) {
    const auto list = places(R"([{"id":" p1 ","pos":"popup","type":" countdown ",
        "title":"  Sale  ","until":"2027-01-14T09:00","after":"Over","bg1":" #1E6f5c ",
        "bg2":"#12345","color":"#ffffff","label":42,"url":true,"by":null,"items":"none"}])");
    // Top-level members are trimmed (" p1 " gives "p1", " countdown " a countdown), and non-text
    // values become their JSON text (42, true). A null becomes empty, and an items member that is
    // not a list gives no items. Colours pass the six-digit check after trimming, so bg1 is read
    // and the five-digit bg2 is absent.
    ASSERT_EQ(list.size(), 1);
    const VelkPlace& p = list.first();
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.pos, VelkPlacePos::popup);
    EXPECT_EQ(p.type, VelkPlaceType::countdown);
    EXPECT_EQ(p.title, "Sale");
    EXPECT_EQ(p.until, "2027-01-14T09:00");
    EXPECT_EQ(p.after, "Over");
    ASSERT_TRUE(p.bg1.has_value());
    EXPECT_EQ(p.bg1->rgb(), qRgb(0x1e, 0x6f, 0x5c));
    EXPECT_FALSE(p.bg2.has_value());
    EXPECT_EQ(p.color, QColor(Qt::white));
    EXPECT_EQ(p.label, "42");
    EXPECT_EQ(p.url, "true");
    EXPECT_EQ(p.by, "");
    EXPECT_TRUE(p.items.isEmpty());

    struct Case {
        const char* type;
        VelkPlaceType kind;
    };
    // Type names match only in lower case; anything else, including "Image" and the empty text,
    // falls back to notice.
    const Case cases[] = {{"image", VelkPlaceType::image},     {"video", VelkPlaceType::video},
                          {"buttons", VelkPlaceType::buttons}, {"cards", VelkPlaceType::cards},
                          {"slider", VelkPlaceType::slider},   {"quote", VelkPlaceType::quote},
                          {"Image", VelkPlaceType::notice},    {"banner", VelkPlaceType::notice},
                          {"", VelkPlaceType::notice}};
    for (const Case& c : cases) {
        const QByteArray json = QByteArray(R"([{"type":")") + c.type + R"("}])";
        EXPECT_EQ(VelkPlaces::list(json).first().type, c.kind) << c.type;
    }
    // Not a list, or not JSON: no placements.
    EXPECT_TRUE(places(R"({"items":[]})").isEmpty());
    EXPECT_TRUE(places("[{").isEmpty());
}

TEST(VelkPlaceRead, AnswersAreTakenOnlyWhenOk) {
    struct Case {
        const char* body;
        bool taken;
        int count;
        const char* stored;
    };
    // Each case gives the body, whether it is taken, how many places it yields and the exact text
    // kept for storage. ok must be the boolean true. A missing items stores the text null, and an
    // items object is stored but yields no places. A body that is not UTF-8, and an empty body,
    // are refused.
    const Case cases[] = {
        {R"({"ok":true,"items":[{"id":"a"},5,{"id":"b"}]})", true, 2,
         R"([{"id":"a"},5,{"id":"b"}])"},
        {R"({"ok":true})", true, 0, "null"},
        {R"({"ok":true,"items":{"id":"a"}})", true, 0, R"({"id":"a"})"},
        {R"({"ok":false,"items":[{"id":"a"}]})", false, 0, ""},
        {R"({"ok":"true","items":[{"id":"a"}]})", false, 0, ""},
        {R"({"items":[{"id":"a"}]})", false, 0, ""},
        {R"([{"ok":true}])", false, 0, ""},
        {"{\"ok\":true,\"items\":[{\"id\":\"\xff\"}]}", false, 0, ""},  // not UTF-8
        // The items are stored as written, however the answer is laid out.
        {R"({"items" : [ {"id":"a\"}]{\\"} ] , "ok":true})", true, 1, R"([ {"id":"a\"}]{\\"} ])"},
        {R"({"note":"\"items\": [1]","ok":true,"items":[{"id":"b"}]})", true, 1, R"([{"id":"b"}])"},
        {R"({"ok":true,"it\u0065ms":[ {"id":"c"} ]})", true, 1, R"([{"id":"c"}])"},
        {"{\"ok\":true,\"items\":[ {\"id\":\"e\"} ]  }\n", true, 1, R"([ {"id":"e"} ])"},
        {R"({"items":[{"id":"x"}],"ok":true,"items":[{"id":"y"},{"id":"z"}]})", true, 1,
         R"([{"id":"x"}])"},
        {"", false, 0, ""},
    };
    // The stored text is the items value cut from the body as written, located by parsing rather
    // than by searching: escaped quotes and brackets inside strings do not end it, an "items"
    // inside another string is ignored, and with duplicate keys the first wins. Only when the key
    // itself is written with an escape is the compact form stored instead.
    for (const Case& c : cases) {
        const auto answer = velkReadPlacesAnswer(QByteArray(c.body));
        ASSERT_EQ(answer.has_value(), c.taken) << c.body;
        if (answer) {
            EXPECT_EQ(answer->items.size(), c.count) << c.body;
            EXPECT_EQ(answer->itemsJson, c.stored) << c.body;
            // What is stored reads back as the same placements.
            EXPECT_EQ(VelkPlaces::list(answer->itemsJson), answer->items) << c.body;
        }
    }
}

}  // namespace
}  // namespace tovio
