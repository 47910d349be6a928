// Spell checking of the message field: the wavy underline, corrections and "Add to dictionary" in
// the field's menu, what is never checked, and the dictionaries chosen per interface language.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTextCursor>

#include "i18n/i18n.h"
#include "platform/spell_checker.h"
#include "support/temp_dir.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/spell_checked_edit.h"
#include "widgets/spell_highlighter.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// The words drawn with the wavy underline.
QStringList underlined(const SpellCheckedEdit& field) {
    // Reads the highlighter's current underlines in order, so a word that is marked twice appears
    // twice.
    QStringList words;
    for (const SpellHighlighter::Underline& u : field.spellHighlighter()->underlines()) {
        words << u.word;
    }
    return words;
}

// Whether the field, as painted, shows the danger colour under the text from `from` to `to`.
bool redUnder(SpellCheckedEdit& field, int from, int to) {
    // Grabs the painted viewport and scans from the middle of the line to 4 pixels below the
    // cursor rectangle, between the two cursor x positions. Any pixel within 40 of the danger
    // colour on all three channels counts as underlined.
    QTextCursor cursor(field.document());
    cursor.setPosition(from);
    const QRect start = field.cursorRect(cursor);
    cursor.setPosition(to);
    const QRect end = field.cursorRect(cursor);
    const QImage shot = field.viewport()->grab().toImage();
    const QColor red = currentTheme().danger;
    // The grab is in device pixels while cursor rectangles are logical; for example, with a ratio
    // of 2 and a left edge of 10, the scan starts at x 21.
    const qreal ratio = shot.devicePixelRatio();
    for (int y = int(start.center().y() * ratio); y <= int((start.bottom() + 4) * ratio); ++y) {
        // The +1 and -1 leave out the edge columns of the word.
        for (int x = int(start.left() * ratio) + 1; x < int(end.left() * ratio) - 1; ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (qAbs(pixel.red() - red.red()) < 40 && qAbs(pixel.green() - red.green()) < 40 &&
                qAbs(pixel.blue() - red.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

// Collects, in menu order, the text of every action with the given object name.
QStringList spellActions(QMenu& menu, const QString& name) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name) {
            texts << action->text();
        }
    }
    return texts;
}

class SpellCheck : public ::testing::Test {
  protected:
    // Uses the system's English Hunspell dictionary with a user word list in the temporary folder;
    // the assertion turns a missing dictionary into a clear message.
    void SetUp() override {
        appLang().set(u"en"_s);
        checker = std::make_unique<SpellChecker>(SpellChecker::systemDictionaryDirs(),
                                                 dir.file(u"dictionary.txt"_s));
        checker->setLanguage(u"en"_s);
        ASSERT_TRUE(checker->enabled()) << "the English Hunspell dictionary is not installed";
        field = std::make_unique<SpellCheckedEdit>(nullptr, checker.get());
        field->resize(500, 120);
        field->show();
        highlighter = field->spellHighlighter();
    }
    void TearDown() override { appLang().set(u"en"_s); }

    // The menu of a right click inside `word` (its first occurrence).
    std::unique_ptr<QMenu> menuAt(const QString& word) {
        QTextCursor cursor(field->document());
        // The +1 puts the point inside the word instead of on its boundary with the character
        // before it.
        cursor.setPosition(int(field->toPlainText().indexOf(word)) + 1);
        // The caller owns the returned menu, so the unique_ptr deletes it.
        return std::unique_ptr<QMenu>(field->createMenu(field->cursorRect(cursor).center()));
    }

    TempDir dir;
    std::unique_ptr<SpellChecker> checker;
    std::unique_ptr<SpellCheckedEdit> field;
    SpellHighlighter* highlighter = nullptr;
};

TEST_F(SpellCheck, MisspeltEnglishWordIsUnderlinedAndItsCorrectionReplacesIt) {
    field->setPlainText(u"I will recieve the parcel tomorrow"_s);
    EXPECT_EQ(underlined(*field), QStringList{u"recieve"_s});
    EXPECT_TRUE(redUnder(*field, 7, 14));    // "recieve"
    EXPECT_FALSE(redUnder(*field, 19, 25));  // "parcel"

    auto menu = menuAt(u"recieve"_s);
    const QStringList offered = spellActions(*menu, u"spellSuggestion"_s);
    EXPECT_TRUE(offered.contains(u"receive"_s)) << offered.join(u", "_s).toStdString();
    EXPECT_LE(offered.size(), SpellHighlighter::kMaxSuggestions);
    // Corrections first, then "Add to dictionary", then the usual items after a separator.
    const QList<QAction*> actions = menu->actions();
    // There must be more actions than the suggestions, "Add to dictionary" and the separator,
    // because the usual items follow them.
    ASSERT_GT(actions.size(), offered.size() + 2);
    EXPECT_EQ(actions[offered.size()]->objectName(), u"addToDictionary"_s);
    EXPECT_TRUE(actions[offered.size() + 1]->isSeparator());

    // Triggering the suggestion replaces the word, after which the underline must be gone both in
    // the list and on screen.
    for (QAction* action : actions) {
        if (action->text() == u"receive"_s) {
            action->trigger();
        }
    }
    EXPECT_EQ(field->toPlainText(), u"I will receive the parcel tomorrow"_s);
    EXPECT_TRUE(underlined(*field).isEmpty());
    EXPECT_FALSE(redUnder(*field, 7, 14));

    // A right click on a right word offers no spelling items.
    auto plain = menuAt(u"parcel"_s);
    EXPECT_TRUE(spellActions(*plain, u"addToDictionary"_s).isEmpty());
}

TEST_F(SpellCheck, WordBeingTypedIsMarkedOnceTheCursorLeavesIt) {
    field->activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(field.get()));
    // With the cursor still at the end of "recieve", the word counts as still being typed and is
    // left unmarked.
    QTest::keyClicks(field.get(), u"I recieve"_s);
    EXPECT_TRUE(underlined(*field).isEmpty());
    QTest::keyClick(field.get(), Qt::Key_Space);
    EXPECT_EQ(underlined(*field), QStringList{u"recieve"_s});
}

TEST_F(SpellCheck, LinksNamesAddressesAndWordsWithDigitsAreNotChecked) {
    struct Case {
        const char* text;
        QStringList wrong;
    };
    // These cases call misspelt on the checker directly; each span is a start and a length inside
    // the text.
    const Case cases[] = {
        {"see https://exampel.com/pagee now", {}},
        {"see www.exampel.com today", {}},
        {"see exampel.org/abot today", {}},
        {"ask @ravii about it", {}},
        {"mail ashaa@exampel.org please", {}},
        {"meet at 5pm near gate3b", {}},
        {"don't worry, it's fine", {}},
        {"teh speling, grammer.", {u"teh"_s, u"speling"_s, u"grammer"_s}},
        {"(recieve) and \"wierd\"", {u"recieve"_s, u"wierd"_s}},
        {"link:https://exampel.com but teh", {u"teh"_s}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList wrong;
        for (const SpellChecker::Span& span : checker->misspelt(text)) {
            wrong << text.mid(span.start, span.length);
        }
        EXPECT_EQ(wrong, c.wrong) << c.text;
    }
}

// The added word goes into dictionary.txt in the temporary folder, and a second checker reading
// that file accepts it even with Hindi selected, while a near miss is still wrong.
TEST_F(SpellCheck, AddedWordStaysRightAfterARestart) {
    field->setPlainText(u"Meet the flurbish team"_s);
    ASSERT_EQ(underlined(*field), QStringList{u"flurbish"_s});
    auto menu = menuAt(u"flurbish"_s);
    QAction* add = menu->findChild<QAction*>(u"addToDictionary"_s);
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_TRUE(underlined(*field).isEmpty());

    SpellChecker again(SpellChecker::systemDictionaryDirs(), dir.file(u"dictionary.txt"_s));
    again.setLanguage(u"hi"_s);
    EXPECT_TRUE(again.isCorrect(u"flurbish"));
    EXPECT_FALSE(again.isCorrect(u"flurbosh"));
}

TEST_F(SpellCheck, SharedCheckerFollowsTheInterfaceLanguage) {
    // Cleared again at the end of the test so that later tests do not see this profile folder.
    services().profileDir = dir.path();
    SpellChecker* shared = sharedSpellChecker();
    struct Case {
        const char* lang;
        QStringList dictionaries;
    };
    const Case cases[] = {
        {"hi", {u"hi_IN"_s, u"en_US"_s}},
        {"ta", {u"en_US"_s}},  // no Tamil dictionary: English only
        {"en", {u"en_US"_s}},
    };
    for (const Case& c : cases) {
        appLang().set(QString::fromUtf8(c.lang));
        // The dictionaries are read in the background.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shared->language() == appLang().code(); }, 5000))
            << c.lang;
        EXPECT_EQ(shared->dictionaries(), c.dictionaries) << c.lang;
    }
    // Without a dictionary of its own (Tamil, Marathi), the language's words are not checked
    // against the English one.
    for (const auto& [lang, text] : {std::pair{"ta", u"வணக்கம் நண்பா, I recieve"_s},
                                     std::pair{"mr", u"नमस्कार मित्रा, I recieve"_s}}) {
        appLang().set(QString::fromUtf8(lang));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shared->language() == appLang().code(); }, 5000));
        QStringList wrong;
        for (const SpellChecker::Span& span : shared->misspelt(text)) {
            wrong << text.mid(span.start, span.length);
        }
        EXPECT_EQ(wrong, QStringList{u"recieve"_s}) << lang;
    }
    // In Hindi, Hindi words are checked with the Hindi dictionary and English with the English.
    appLang().set(u"hi"_s);
    // No checker is passed; the underlines expected below are those of the shared checker once it
    // is set to Hindi.
    SpellCheckedEdit hindi;
    hindi.resize(500, 120);
    hindi.show();
    hindi.setPlainText(u"नमस्कार दोस्त, घर पानीीय I recieve"_s);
    // The dictionaries load in the background, so the test waits before reading the underlines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shared->language() == u"hi"_s; }, 5000));
    EXPECT_EQ(underlined(hindi), (QStringList{u"पानीीय"_s, u"recieve"_s}));
    services().profileDir.clear();
}

TEST(SpellCheckOff, WithoutDictionariesNothingIsMarkedOrOffered) {
    TempDir empty;
    // A folder with no dictionaries: the checker is disabled and treats every word as correct.
    SpellChecker checker({empty.path()}, empty.file(u"dictionary.txt"_s));
    checker.setLanguage(u"hi"_s);
    EXPECT_FALSE(checker.enabled());
    EXPECT_TRUE(checker.isCorrect(u"recieve"));

    SpellCheckedEdit field(nullptr, &checker);
    EXPECT_FALSE(field.spellHighlighter()->active());
    field.setPlainText(u"I recieve teh parcel"_s);
    EXPECT_TRUE(underlined(field).isEmpty());
    std::unique_ptr<QMenu> plain(field.createStandardContextMenu());
    std::unique_ptr<QMenu> menu(field.createMenu(QPoint(4, 4)));
    // Without dictionaries the field's menu has exactly as many actions as the standard context
    // menu, so no spelling items are added.
    EXPECT_EQ(menu->actions().size(), plain->actions().size());
}

}  // namespace
}  // namespace tovio::test
