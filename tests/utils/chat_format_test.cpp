/*
 * Tests the text helpers of the chat list and conversations: times and days are read on the Indian
 * wall clock (UTC+05:30) whatever zone the machine is in, and the message texts cover previews,
 * group and call event lines, timer, size and duration labels, file extensions and translation
 * through a language catalogue. Tests that depend on "now" pin it with pinCurrentTime and derive
 * from PinnedNow, whose TearDown releases the pin. The binary is run under several TZ values, and
 * the first test checks that the zone it was given is really in force.
 */
#include "utils/chat_format.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTimeZone>

#include "i18n/i18n.h"
#include "support/temp_dir.h"
#include "utils/ist.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

// Parses an ISO time, keeping any offset it carries; a bad string only records a non-fatal
// failure, and the test goes on with the invalid value.
QDateTime at(const char* iso) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << iso;
    return time;
}

// Pins "now" for the test and lets it go afterwards.
class PinnedNow : public ::testing::Test {
  protected:
    // Runs even after a failed assertion, so a pinned time never leaks into the next test.
    void TearDown() override { pinCurrentTime({}); }
};

// CTest runs this binary under several zones; make sure the zone really is in force.
TEST(MachineZoneTest, RunsUnderTheZoneItWasGiven) {
    // With no TZ set the test has nothing to compare against and is skipped.
    const QByteArray tz = qgetenv("TZ");
    if (tz.isEmpty()) {
        GTEST_SKIP() << "no TZ given";
    }
    // One fixed instant is used, so zones with daylight saving are compared at the offset in force
    // at that moment.
    const QDateTime instant = at("2024-03-01T12:00:00Z");
    EXPECT_EQ(instant.toLocalTime().offsetFromUtc(), QTimeZone(tz).offsetFromUtc(instant))
        << tz.data();
}

TEST(IstTest, CalendarFieldsAreOnTheIndianWallClock) {
    // 19:00 UTC on 1 March is 00:30 on 2 March in India, whatever zone this machine is in.
    const QDateTime shifted = ist(at("2024-03-01T19:00:00Z"));
    EXPECT_EQ(shifted.date(), QDate(2024, 3, 2));
    EXPECT_EQ(shifted.time(), QTime(0, 30));
    // 19:00 at -05:00 is 00:00 UTC on 2 March, which is 05:30 in India.
    EXPECT_EQ(ist(at("2024-03-01T19:00:00-05:00")).time(), QTime(5, 30));
    // An invalid time stays invalid instead of becoming a shifted default.
    EXPECT_FALSE(ist(QDateTime()).isValid());
    EXPECT_EQ(two(0), u"00"_s);
    EXPECT_EQ(two(7), u"07"_s);
    // two pads to at least two digits and never cuts a longer number.
    EXPECT_EQ(two(123), u"123"_s);
}

TEST(ClockOfTest, TwentyFourHourIndianClock) {
    // 18:29:59 UTC is 23:59:59 in India; the seconds are dropped, not rounded.
    EXPECT_EQ(clockOf(at("2024-03-01T18:29:59Z")), u"23:59"_s);
    EXPECT_EQ(clockOf(at("2024-03-01T00:00:00Z")), u"05:30"_s);
    // 08:05 at +02:00 is 06:05 UTC, which gives 11:35 in India.
    EXPECT_EQ(clockOf(at("2024-07-10T08:05:00+02:00")), u"11:35"_s);
    EXPECT_EQ(clockOf(QDateTime()), QString());
    // Both an invalid time and an absent optional give empty text.
    EXPECT_EQ(clockOf(std::optional<QDateTime>()), QString());
}

TEST(SameDayTest, DecidedByTheIndianCalendarDay) {
    // 18:30 UTC on 1 March and 18:29:59 UTC on 2 March are 00:00 and 23:59:59 on 2 March in India:
    // the same day, though the UTC dates differ.
    EXPECT_TRUE(sameDay(at("2024-03-01T18:30:00Z"), at("2024-03-02T18:29:59Z")));
    // One second apart, but on either side of Indian midnight.
    EXPECT_FALSE(sameDay(at("2024-03-01T18:29:59Z"), at("2024-03-01T18:30:00Z")));
    EXPECT_TRUE(sameDay(at("2024-03-01T19:00:00Z"), at("2024-03-02T01:00:00+05:30")));
    // Two invalid times are never the same day.
    EXPECT_FALSE(sameDay(QDateTime(), QDateTime()));
}

// One case: the pinned now, the time shown, then the expected list time, day label and offline
// presence line.
struct DayCase {
    const char* now;
    const char* time;
    const char* list;
    const char* day;
    const char* seen;
};

// Adds parameters to PinnedNow so its TearDown also releases the pin after each case.
class DayTextsTest : public PinnedNow, public ::testing::WithParamInterface<DayCase> {};

TEST_P(DayTextsTest, ListTimeDayLabelAndPresence) {
    const DayCase& c = GetParam();
    pinCurrentTime(at(c.now));
    const QDateTime time = at(c.time);
    EXPECT_EQ(listTime(time), QString::fromUtf8(c.list));
    EXPECT_EQ(dayLabel(time), QString::fromUtf8(c.day));
    // false means offline, so the last-seen line is built from the time.
    EXPECT_EQ(presence(false, time), QString::fromUtf8(c.seen));
}

// Now is either 00:05 on 2 March 2024 in India (just after midnight) or 23:50 that day.
constexpr const char* kAfterMidnight = "2024-03-01T18:35:00Z";
// Both instants fall on 2 March in India, so a case's day is decided the same way under either;
// only the hour differs.
constexpr const char* kLateEvening = "2024-03-02T18:20:00Z";

// The list shows HH:MM today, "Yesterday" for the day before and a short date otherwise; the day
// label uses a four-digit year. The short year is the year modulo 100 without padding, so 2005
// gives 5 and 2000 gives 0. Worked: 18:29 UTC on 29 February is 23:59 that day in India, two days
// before 2 March, so it is shown as a date.
INSTANTIATE_TEST_SUITE_P(
    Cases, DayTextsTest,
    ::testing::Values(
        // A minute before Indian midnight is yesterday, although it is the same day in UTC
        // and in every zone west of India.
        DayCase{kAfterMidnight, "2024-03-01T18:29:00Z", "Yesterday", "Yesterday",
                "last seen yesterday at 23:59"},
        DayCase{kAfterMidnight, "2024-03-01T18:34:00Z", "00:04", "Today",
                "last seen today at 00:04"},
        DayCase{kAfterMidnight, "2024-02-29T18:29:00Z", "29/02/24", "29/02/2024",
                "last seen 29/02/2024"},
        // 19:00 UTC on 1 March belongs to 2 March in India.
        DayCase{kLateEvening, "2024-03-01T19:00:00Z", "00:30", "Today", "last seen today at 00:30"},
        DayCase{kLateEvening, "2024-03-01T18:30:00Z", "00:00", "Today", "last seen today at 00:00"},
        DayCase{kLateEvening, "2024-03-01T18:29:59Z", "Yesterday", "Yesterday",
                "last seen yesterday at 23:59"},
        DayCase{kLateEvening, "2024-02-29T18:30:00Z", "Yesterday", "Yesterday",
                "last seen yesterday at 00:00"},
        DayCase{kLateEvening, "2024-02-29T18:29:59Z", "29/02/24", "29/02/2024",
                "last seen 29/02/2024"},
        // A time given with its own offset is the same instant.
        DayCase{kLateEvening, "2024-03-02T08:00:00-05:00", "18:30", "Today",
                "last seen today at 18:30"},
        DayCase{kLateEvening, "2023-12-20T10:00:00Z", "20/12/23", "20/12/2023",
                "last seen 20/12/2023"},
        DayCase{kLateEvening, "2005-06-07T10:00:00Z", "07/06/5", "07/06/2005",
                "last seen 07/06/2005"},
        DayCase{kLateEvening, "2000-01-01T00:00:00Z", "01/01/0", "01/01/2000",
                "last seen 01/01/2000"}));

TEST_F(PinnedNow, NoTimeAndOnline) {
    pinCurrentTime(at(kLateEvening));
    // An absent or invalid time gives empty text rather than a date.
    EXPECT_EQ(listTime(QDateTime()), QString());
    EXPECT_EQ(listTime(std::optional<QDateTime>()), QString());
    EXPECT_EQ(presence(false, std::optional<QDateTime>()), QString());
    EXPECT_EQ(presence(true, std::optional<QDateTime>()), u"online"_s);
    // Online wins over any last-seen time.
    EXPECT_EQ(presence(true, at("2020-01-01T00:00:00Z")), u"online"_s);
}

// Deleted wins over kind and text. A caption replaces the default word for images, videos and
// documents, while audio always reads "Voice message"; plain text passes through and the other
// kind shows its caption or nothing.
TEST(PreviewTextTest, ByKind) {
    struct Case {
        MessageKind kind;
        const char* text;
        bool deleted;
        const char* expected;
    };
    const Case cases[] = {
        {MessageKind::image, "beach", true, "🚫 This message was deleted"},
        {MessageKind::text, "", true, "🚫 This message was deleted"},
        {MessageKind::image, "", false, "📷 Photo"},
        {MessageKind::image, "beach", false, "📷 beach"},
        {MessageKind::video, "", false, "🎥 Video"},
        {MessageKind::video, "goal!", false, "🎥 goal!"},
        {MessageKind::audio, "a caption", false, "🎤 Voice message"},
        {MessageKind::audio, "", false, "🎤 Voice message"},
        {MessageKind::document, "", false, "📄 Document"},
        {MessageKind::document, "report.pdf", false, "📄 report.pdf"},
        {MessageKind::text, "hello", false, "hello"},
        {MessageKind::other, "", false, ""},
        {MessageKind::other, "a caption", false, "a caption"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previewText(c.kind, QString::fromUtf8(c.text), c.deleted),
                  QString::fromUtf8(c.expected))
            << int(c.kind) << " / " << c.text;
    }
}

// Unknown ids come back unchanged, which is why 42 and 7 appear as digits in the event lines.
QString nameOf(const QString& user) {
    static const QMap<QString, QString> names{
        {u"ann"_s, u"Ann"_s}, {u"bob"_s, u"Bob"_s}, {u"cy"_s, u"Cy"_s}};
    return names.value(user, user);
}

// A string that is not a JSON object fails the check, and systemLine then gets an empty object.
QString lineOf(const char* json) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(doc.isObject()) << json;
    return systemLine(doc.object(), nameOf);
}

// A missing or zero timer means off; 30.9 is cut to 30 and then named, 45 has no name and shows as
// "45s", and a value far out of range is capped at 9000000000000000. Call seconds are cut too
// (75.9 gives 1:15); a missing kind is voice, and any state other than ended, missed or declined
// reads as cancelled. An unknown or missing event gives empty text.
TEST(SystemLineTest, EveryEvent) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"event":"created","by":"ann","title":"Trip"})", R"(Ann created the group "Trip")"},
        {R"({"event":"created","by":"ann"})", R"(Ann created the group "")"},
        {R"({"event":"added","by":"ann","who":["bob","cy"]})", "Ann added Bob, Cy"},
        {R"({"event":"removed","by":"ann","who":["bob"]})", "Ann removed Bob"},
        {R"({"event":"left","by":"bob"})", "Bob left"},
        {R"({"event":"renamed","by":"cy","title":"Goa 2024"})",
         R"(Cy changed the group name to "Goa 2024")"},
        {R"({"event":"photo","by":"ann"})", "Ann changed the group photo"},
        {R"({"event":"secret_created","by":"ann"})", "🔒 Ann started a secret chat"},
        {R"({"event":"secret_accepted","by":"bob"})",
         "🔒 Bob joined. Messages are now end-to-end encrypted."},
        {R"({"event":"timer","by":"ann","seconds":0})", "⏱ Ann turned off disappearing messages"},
        {R"({"event":"timer","by":"ann"})", "⏱ Ann turned off disappearing messages"},
        {R"({"event":"timer","by":"ann","seconds":3600})",
         "⏱ Ann set messages to disappear after 1 hour"},
        {R"({"event":"timer","by":"ann","seconds":30.9})",
         "⏱ Ann set messages to disappear after 30 seconds"},
        {R"({"event":"timer","by":"ann","seconds":45})",
         "⏱ Ann set messages to disappear after 45s"},
        // The server sends numbers; a numeric text is read as one, anything else as none.
        {R"({"event":"timer","by":"ann","seconds":"300"})",
         "⏱ Ann set messages to disappear after 5 minutes"},
        {R"({"event":"timer","by":"ann","seconds":"soon"})",
         "⏱ Ann turned off disappearing messages"},
        {R"({"event":"timer","by":"ann","seconds":1e300})",
         "⏱ Ann set messages to disappear after 9000000000000000s"},
        {R"({"event":"call","kind":"video","state":"ended","secs":75.9})", "🎥 Video call · 1:15"},
        {R"({"event":"call","kind":"voice","state":"ended"})", "📞 Voice call · 0:00"},
        {R"({"event":"call","kind":"video","state":"missed"})", "📵 Missed video call"},
        {R"({"event":"call","state":"missed"})", "📵 Missed voice call"},
        {R"({"event":"call","kind":"voice","state":"declined"})", "📞 Call declined"},
        {R"({"event":"call","kind":"video","state":"ringing"})", "🎥 Call cancelled"},
        {R"({"event":"call"})", "📞 Call cancelled"},
        // "by" and "who" in other JSON forms go through the lookup as text.
        {R"({"event":"left","by":42})", "42 left"},
        {R"({"event":"added","by":"ann","who":["bob",7]})", "Ann added Bob, 7"},
        {R"({"event":"pinned","by":"ann"})", ""},
        {R"({"by":"ann"})", ""},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(lineOf(json), QString::fromUtf8(expected)) << json;
    }
}

// Only the listed durations get words; 7200 is two hours but shows as "7200s".
TEST(LabelsTest, TimerSizeAndDuration) {
    const std::pair<qint64, const char*> timers[] = {
        {0, "Off"},       {30, "30 seconds"}, {300, "5 minutes"}, {3600, "1 hour"},
        {86400, "1 day"}, {604800, "1 week"}, {45, "45s"},        {7200, "7200s"},
    };
    for (const auto& [secs, expected] : timers) {
        EXPECT_EQ(timerLabel(secs), QString::fromUtf8(expected)) << secs;
    }

    // Below 1024 bytes the size is in B; below 1 MiB it is rounded to whole KB (1535/1024 ≈ 1.499
    // gives 1, 1536 gives 1.5 and rounds up to 2, 1048575 gives 1024); from 1 MiB it shows one
    // decimal in MB with no larger unit, so 5 GiB is 5120.0 MB.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},    {1024, "1 KB"},
        {1535, "1 KB"},      {1536, "2 KB"},      {1048575, "1024 KB"},
        {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {5368709120, "5120.0 MB"},
    };
    for (const auto& [bytes, expected] : sizes) {
        EXPECT_EQ(sizeLabel(bytes), QString::fromUtf8(expected)) << bytes;
    }

    // Minutes are not folded into hours (3600 gives 60:00), and negative seconds show as 0:00.
    const std::pair<qint64, const char*> durations[] = {
        {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {600, "10:00"}, {3600, "60:00"}, {-5, "0:00"},
    };
    for (const auto& [secs, expected] : durations) {
        EXPECT_EQ(mmss(secs), QString::fromUtf8(expected)) << secs;
    }
}

// The extension after the last dot is lowercased; a name with no usable extension, such as
// ".profile", "clip." or "..", falls back by kind: jpg, mp4, m4a, else bin.
TEST(ExtOfTest, FromNameOrKind) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"photo.JPG", "image", "jpg"},   {"archive.tar.GZ", "document", "gz"},
        {".profile", "document", "bin"}, {"clip.", "video", "mp4"},
        {"voice", "audio", "m4a"},       {"IMG_1", "image", "jpg"},
        {"notes", "document", "bin"},    {"", "", "bin"},
        {"..", "video", "mp4"},          {".hidden.txt", "document", "txt"},
    };
    for (const auto& [name, kind, expected] : cases) {
        EXPECT_EQ(extOf(QString::fromUtf8(name), QString::fromUtf8(kind)),
                  QString::fromUtf8(expected))
            << name;
    }
}

// Words are translated; digits, separators, names and emoji are not.
class TranslatedTest : public PinnedNow {
  protected:
    // The catalogue is written to a temporary file and closed, so it is flushed before initI18n
    // reads it; setLang then selects Hindi.
    void SetUp() override {
        QFile file(dir_.file(u"i18n.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"hi": {
            "Yesterday": "कल",
            "Voice message": "वॉइस संदेश",
            "created the group": "ने ग्रुप बनाया",
            "Video call": "वीडियो कॉल",
            "set messages to disappear after": "ने संदेशों के गायब होने का समय रखा",
            "1 hour": "1 घंटा",
            "last seen today at": "आज अंतिम बार देखा गया"
        }})");
        file.close();
        initI18n(nullptr, file.fileName());
        setLang(u"hi"_s, nullptr);
    }
    // English and an empty catalogue are restored before the pin is released, so later tests see
    // English text.
    void TearDown() override {
        setLang(u"en"_s, nullptr);
        initI18n(nullptr, QString());
        PinnedNow::TearDown();
    }

    test::TempDir dir_;
};

TEST_F(TranslatedTest, WordsGoThroughTheCatalogue) {
    pinCurrentTime(at(kLateEvening));
    // 12:00 UTC on 1 March is 17:30 in India, the day before the pinned 23:50 on 2 March, so the
    // translated word is used.
    EXPECT_EQ(listTime(at("2024-03-01T12:00:00Z")), u"कल"_s);
    // 04:30 UTC is 10:00 in India; the phrase is translated and the time appended after it.
    EXPECT_EQ(presence(false, at("2024-03-02T04:30:00Z")), u"आज अंतिम बार देखा गया 10:00"_s);
    EXPECT_EQ(previewText(MessageKind::audio, u"hello"_s), u"🎤 वॉइस संदेश"_s);
    // A word missing from the catalogue falls back to English.
    EXPECT_EQ(previewText(MessageKind::image, QString()), u"📷 Photo"_s);  // not in the catalogue
    // The phrase is translated as a whole; the name and the quoted title stay as they are.
    EXPECT_EQ(lineOf(R"({"event":"created","by":"ann","title":"Trip"})"),
              u"Ann ने ग्रुप बनाया \"Trip\""_s);
    EXPECT_EQ(lineOf(R"({"event":"call","kind":"video","state":"ended","secs":61})"),
              u"🎥 वीडियो कॉल · 1:01"_s);
    EXPECT_EQ(lineOf(R"({"event":"timer","by":"ann","seconds":3600})"),
              u"⏱ Ann ने संदेशों के गायब होने का समय रखा 1 घंटा"_s);
    // The bare-seconds form has no catalogue entry and stays the same in Hindi.
    EXPECT_EQ(timerLabel(45), u"45s"_s);
}

}  // namespace
}  // namespace tovio
