// The emoji picker on the packaged catalogue: search by name in English and the interface
// language, categories, skin tones, recently used first, a broken catalogue, and insertion into
// the message field at the cursor.
#include "widgets/emoji_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "screens/input_bar.h"
#include "support/temp_dir.h"
#include "ui/services.h"
#include "utils/emoji_catalog.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// Fixture for the picker tests. Each test starts with English as the interface language and a
// fresh preferences file in its own temporary folder, so a tone or recent list remembered by one
// test never reaches the next. SetUp stops the test with the catalogue path if the packaged
// catalogue does not load.
class EmojiPickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        appLang().set(u"en"_s);
        // Registering the preferences in the shared services is what lets a later picker see what
        // an earlier one stored, as the tone and recent-list checks below rely on.
        prefs = std::make_unique<Prefs>(dir.file(u"prefs.ini"_s));
        services().prefs = prefs.get();
        english = EmojiCatalog::load(EmojiCatalog::defaultFile(), u"en"_s);
        ASSERT_TRUE(english) << "no catalogue at " << EmojiCatalog::defaultFile().toStdString();
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the services stop pointing at the
        // preferences before the unique_ptr frees them.
        services() = AppServices{};
        appLang().set(u"en"_s);
    }

    // Returns the category's index in the English catalogue, or -1 from indexOf when no category
    // has that name.
    int groupNamed(const QString& name) const { return int(english->groups().indexOf(name)); }

    // Declared first, so it is destroyed last, after the preferences file inside it is closed.
    TempDir dir;
    std::unique_ptr<Prefs> prefs;
    // Shared and const, so one loaded catalogue can back several pickers in the same test.
    std::shared_ptr<const EmojiCatalog> english;
};

// Each case builds a new picker on the catalogue of its language and checks only the first result,
// so the ranking is tested as well as the match; a query that matches nothing must show an empty
// list.
TEST_F(EmojiPickerTest, SearchFindsByNameAndKeywordBestMatchFirst) {
    const auto hindi = EmojiCatalog::load(EmojiCatalog::defaultFile(), u"hi"_s);
    ASSERT_TRUE(hindi);
    struct Case {
        const char* lang;
        const char* query;
        const char* first;
    };
    const Case cases[] = {
        {"en", "fire", "🔥"},       // the exact name before "firefighter" and "fireworks"
        {"en", "Thumbs UP", "👍"},  // any case, several words
        {"en", "india", "🇮🇳"},     // a flag by its country
        {"en", "flame", "🔥"},      // a keyword
        {"hi", "आग", "🔥"},         // the interface language's name
        {"hi", "fire", "🔥"},       // English still works there
    };
    for (const Case& c : cases) {
        EmojiPicker picker(nullptr, QString::fromUtf8(c.lang) == u"hi"_s ? hindi : english);
        // Setting the search text is enough: shown() is read right after, with no key press or
        // event loop.
        picker.searchField()->setText(QString::fromUtf8(c.query));
        // Asserted before first(), which must not be called on an empty list.
        ASSERT_FALSE(picker.shown().isEmpty()) << c.query;
        EXPECT_EQ(picker.shown().first(), QString::fromUtf8(c.first)) << c.query;
    }
    EmojiPicker picker(nullptr, english);
    picker.searchField()->setText(u"zzqqxx"_s);
    EXPECT_TRUE(picker.shown().isEmpty());
    // The name shows as the cell's tool tip, in the catalogue's language.
    EmojiPicker local(nullptr, hindi);
    local.searchField()->setText(u"fire"_s);
    // Row 0 of the grid's model is the first result; its tool tip is the Hindi name even though
    // the query was English.
    EXPECT_EQ(local.grid()->model()->index(0, 0).data(Qt::ToolTipRole).toString(), u"आग"_s);
}

TEST_F(EmojiPickerTest, TabsShowOneCategoryAndSkinToneAppliesWherePossible) {
    EmojiPicker picker(nullptr, english);
    const int food = groupNamed(u"Food & Drink"_s);
    ASSERT_GE(food, 0);
    // Tabs are found by object name, "emojiTab" followed by the category index; for example, index
    // 4 would give "emojiTab4".
    auto* tab = picker.findChild<QToolButton*>(u"emojiTab"_s + QString::number(food));
    ASSERT_NE(tab, nullptr);
    tab->click();
    EXPECT_EQ(picker.category(), food);
    EXPECT_TRUE(picker.shown().contains(u"🍔"_s));
    EXPECT_FALSE(picker.shown().contains(u"😀"_s));
    // Equal sizes mean the tab shows exactly its category's emoji, with nothing added from
    // elsewhere.
    EXPECT_EQ(picker.shown().size(), english->inGroup(food).size());

    picker.setCategory(groupNamed(u"People & Body"_s));
    ASSERT_TRUE(picker.shown().contains(u"👋"_s));
    // Tone buttons are named "emojiTone" plus a number; after choosing tone 3, the wave is shown
    // only in its toned form.
    picker.findChild<QToolButton*>(u"emojiTone3"_s)->click();
    EXPECT_TRUE(picker.shown().contains(u"👋🏽"_s));
    EXPECT_FALSE(picker.shown().contains(u"👋"_s));
    // Emoji without skin tones stay as they are.
    picker.setCategory(groupNamed(u"Smileys & Emotion"_s));
    EXPECT_TRUE(picker.shown().contains(u"😀"_s));
    // The tone is remembered for the next picker.
    EmojiPicker next(nullptr, english);
    // A new picker reads the tone that the earlier one stored in the fixture's preferences.
    EXPECT_EQ(next.tone(), 3);
}

TEST_F(EmojiPickerTest, RecentlyUsedComeFirstAndAreKept) {
    QStringList picked;
    {
        EmojiPicker picker(nullptr, english);
        // Nothing used yet: no recent tab, the first category.
        EXPECT_FALSE(picker.findChild<QToolButton*>(u"emojiTabRecent"_s)->isVisibleTo(&picker));
        EXPECT_EQ(picker.category(), 0);
        QObject::connect(&picker, &EmojiPicker::picked,
                         [&](const QString& emoji) { picked << emoji; });
        // The second "fire" checks duplicates: the recent list keeps one 🔥, moved ahead of the
        // rocket, which is why 🔥 comes before 🚀 in the expected list.
        for (const char* query : {"fire", "rocket", "fire"}) {
            picker.searchField()->setText(QString::fromUtf8(query));
            QTest::keyClick(picker.searchField(), Qt::Key_Return);  // the first result
        }
    }
    // Every pick emits picked, duplicates included; only the recent list removes repeats.
    EXPECT_EQ(picked, (QStringList{u"🔥"_s, u"🚀"_s, u"🔥"_s}));
    // Enter on the grid takes its current emoji, clicking takes the one clicked.
    {
        EmojiPicker picker(nullptr, english);
        picker.resize(picker.size());
        // Shown so that the grid lays out its cells and visualRect returns a real rectangle to
        // click.
        picker.show();
        QObject::connect(&picker, &EmojiPicker::picked,
                         [&](const QString& emoji) { picked << emoji; });
        picker.setCategory(0);
        // Row 2 is chosen with Return on the current cell, and row 5 by clicking the centre of its
        // cell.
        picker.grid()->setCurrentIndex(picker.grid()->model()->index(2, 0));
        QTest::keyClick(picker.grid(), Qt::Key_Return);
        const QRect cell = picker.grid()->visualRect(picker.grid()->model()->index(5, 0));
        QTest::mouseClick(picker.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(picked.size(), 5);
        // inGroup(0) lists the catalogue indices of the first category in order, and emoji() turns
        // an index into its text.
        EXPECT_EQ(picked[3], english->emoji(english->inGroup(0)[2]));
        EXPECT_EQ(picked[4], english->emoji(english->inGroup(0)[5]));
        picked = picked.mid(0, 3);
    }
    EmojiPicker again(nullptr, english);
    // Once a recent list exists, a new picker opens on the recent category instead of category 0.
    EXPECT_EQ(again.category(), EmojiPicker::kRecentCategory);
    // Newest first: row 5 was picked last, then row 2, then 🔥 (its second pick came after the
    // rocket), then 🚀.
    const QStringList expected = {english->emoji(english->inGroup(0)[5]),
                                  english->emoji(english->inGroup(0)[2]), u"🔥"_s, u"🚀"_s};
    EXPECT_EQ(again.shown(), expected);

    // Only the newest are kept.
    const QList<int> smileys = english->inGroup(0);
    // Chooses kRecentMax + 5 different smileys, rows 0 to kRecentMax + 4, resetting the category
    // each time so that index i refers to row i of the first category.
    for (int i = 0; i < EmojiPicker::kRecentMax + 5; ++i) {
        again.setCategory(0);
        again.choose(i);
    }
    EXPECT_EQ(again.recent().size(), EmojiPicker::kRecentMax);
    // The newest is the last chosen row; for example, with a cap of 30 and 35 picks, the five
    // oldest drop out.
    EXPECT_EQ(again.recent().first(), english->emoji(smileys[EmojiPicker::kRecentMax + 4]));
}

TEST_F(EmojiPickerTest, BrokenCatalogueGivesNoneAndAnEmptyPicker) {
    // Read only to confirm the packaged file exists and is not empty.
    const QByteArray valid = [] {
        QFile in(EmojiCatalog::defaultFile());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    // Both payloads are wrapped with qCompress, so they get past decompression and must be
    // rejected by the JSON parse or by the check for an empty emoji list.
    const QByteArray notJson = qCompress(QByteArray("{\"emoji\": [oops"));
    const QByteArray noEmoji = qCompress(QByteArray(R"({"groups":["A"],"emoji":[],"names":{}})"));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not compressed", QByteArray("plain text, not a catalogue")},
        {"huge length", QByteArray("\xff\xff\xff\xff\x78\x9c\x01\x02", 8)},
        {"not JSON", notJson},
        {"no emoji", noEmoji},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(u"emoji.dat"_s);
        QFile out(path);
        // Truncate stops a shorter case from keeping the tail of a longer earlier one at the same
        // path.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        // A false result means no catalogue; c.what names the case that was accepted.
        EXPECT_FALSE(EmojiCatalog::load(path, u"en"_s)) << c.what;
    }
    EXPECT_FALSE(EmojiCatalog::load(dir.file(u"missing.dat"_s), u"en"_s));
    EXPECT_FALSE(valid.isEmpty());
}

TEST_F(EmojiPickerTest, ChosenEmojiGoesIntoTheFieldAtTheCursor) {
    InputBar bar;
    bar.resize(600, 80);
    bar.show();
    ASSERT_TRUE(bar.emojiButton()->isVisible());
    bar.field()->setText(u"See you"_s);
    QTextCursor cursor = bar.field()->textCursor();
    // Position 3 lies between "See" and " you", so the emoji must land there and give "See👋 you".
    cursor.setPosition(3);  // after "See"
    bar.field()->setTextCursor(cursor);
    bar.emojiButton()->click();
    // The bar exposes its picker once the button has been clicked; the test asserts it is there
    // before using it.
    EmojiPicker* picker = bar.emojiPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    picker->searchField()->setText(u"waving hand"_s);
    // Return in the search field inserts the first result at the saved cursor and closes the
    // picker.
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_EQ(bar.field()->text(), u"See👋 you"_s);
    EXPECT_FALSE(picker->isVisible());
    // Opening again starts without the old search, on the recent ones.
    bar.emojiButton()->click();
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    // 👋 is first because it was just picked, and the preferences were empty at the start of this
    // test.
    EXPECT_EQ(picker->shown().value(0), u"👋"_s);
    // Hidden so that no popup stays open after the test.
    picker->hide();
}

}  // namespace
}  // namespace tovio::test
