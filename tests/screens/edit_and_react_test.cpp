// Shortcuts of the open chat: Up in the empty field edits one's last message, and "More
// reactions" in the actions sheet reacts with any emoji from the picker.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "chat_fixture.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_action_runner.h"
#include "screens/message_actions.h"
#include "widgets/emoji_picker.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

TEST(LastEditable, NewestOwnTextStillInTheEditWindow) {
    // One fixed `now` is used both to date the messages and to call lastEditable, so ages are
    // exact and do not drift with the clock.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto message = [&](qint64 id, const QString& sender, qint64 ageSecs) {
        Message m;
        m.id = id;
        m.chatId = 1;
        m.sender = sender;
        m.text = u"text %1"_s.arg(id);
        m.createdAt = now.addSecs(-ageSecs);
        return m;
    };
    const Message older = message(1, u"asha"_s, 300);
    Message photo = message(2, u"asha"_s, 200);
    photo.kind = MessageKind::image;
    Message gone = message(3, u"asha"_s, 150);
    gone.deleted = true;
    Message sealed = message(4, u"asha"_s, 120);
    sealed.locked = true;
    // The negative id together with pending marks a message not yet accepted by the server.
    Message sending = message(-5, u"asha"_s, 1);
    sending.pending = true;
    const Message theirs = message(6, u"ravi"_s, 10);
    // This message is exactly kEditWindowSecs old, and the case expects nothing, so the boundary
    // itself counts as outside the window.
    const Message stale = message(7, u"asha"_s, kEditWindowSecs);

    struct Case {
        const char* what;
        QList<Message> messages;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"own text under others' messages", {older, theirs}, 1},
        {"photos, deleted, unreadable and unsent ones are passed over",
         {older, photo, gone, sealed, sending, theirs},
         1},
        {"the newest own one wins", {older, message(8, u"asha"_s, 60), theirs}, 8},
        {"older than the edit window", {stale, theirs}, std::nullopt},
        {"only others' messages", {theirs}, std::nullopt},
        {"an empty chat", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = lastEditable(c.messages, u"asha"_s, now);
        // The found message is turned into its id, or nullopt when none, so it can be compared
        // with the expected value.
        EXPECT_EQ(found ? std::optional<qint64>(found->id) : std::nullopt, c.expected) << c.what;
    }
}

// The banner over the field shows the name and the message as written, markup included.
TEST(InputBanner, ShowsNameAndMessageAsWritten) {
    InputBar bar;
    struct Case {
        const char* label;
        QString text;
    };
    const Case cases[] = {{"bannerTitle", u"<i>meera</i>"_s},
                          {"bannerLine", u"Fourth <b>bold</b> & more"_s}};
    // One setBanner call fills both labels, and the cases give each label's name with its markup
    // text. AutoText would render text that mightBeRichText, so both formats count as markup.
    bar.setBanner(cases[0].text, cases[1].text);
    for (const Case& c : cases) {
        const auto* shown = bar.findChild<QLabel*>(QLatin1String(c.label));
        ASSERT_NE(shown, nullptr) << c.label;
        EXPECT_EQ(shown->text(), c.text) << c.label;
        const bool markup =
            shown->textFormat() == Qt::RichText ||
            (shown->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown->text()));
        EXPECT_FALSE(markup) << c.label;
    }
}

// Escape in the field closes an edit or a reply under way; the chat page stays.
TEST_F(ChatScreenTest, EscapeClosesTheBannerBeforeTheChat) {
    const qint64 chat = directChat();
    ASSERT_FALSE(await(asha->store->sendText(chat, u"Mine to edit"_s)));
    auto* screen = new ChatScreen(chat, false);
    window.push(screen);
    // Waiting for more than one model row means the list has loaded past the message just sent.
    ASSERT_TRUE(waitUntil([&] {
        const Message* m = lastIn(*asha->store, chat);
        return m && m->text == u"Mine to edit"_s && screen->model()->rowCount() > 1;
    }));
    Composer* composer = screen->composer();
    MessageField* field = composer->bar()->field();
    const Message mine = *lastIn(*asha->store, chat);
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"edit", [&] { QTest::keyClick(field, Qt::Key_Up); }},
        {"reply", [&] { await(screen->actions()->run(mine, u"reply"_s)); }},
    };
    for (const Case& c : cases) {
        // The field is emptied before each start, because Up starts an edit only in an empty
        // field.
        field->setText(QString());
        c.start();
        ASSERT_TRUE(composer->bar()->banner()->isVisible()) << c.what;
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_FALSE(composer->bar()->banner()->isVisible()) << c.what;
        EXPECT_FALSE(composer->editing()) << c.what;
        EXPECT_EQ(window.top(), screen) << c.what;
    }
    // With nothing under way, Escape goes back as before.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return window.depth() == 1; }));
}

TEST_F(ChatScreenTest, UpInTheEmptyFieldEditsTheNewestOwnMessage) {
    const qint64 chat = directChat();
    ASSERT_FALSE(await(asha->store->sendText(chat, u"First from asha"_s)));
    ASSERT_FALSE(await(asha->store->sendText(chat, u"Second from asha"_s)));
    // asha sends twice, then ravi once. The newest own message is "Second from asha", even though
    // ravi's message is newer.
    ASSERT_FALSE(await(ravi->store->sendText(chat, u"Then ravi"_s)));
    auto* screen = open(chat);
    ASSERT_TRUE(waitUntil([&] {
        // syncNow runs inside each poll, so asha's store keeps pulling from the server until
        // ravi's message arrives.
        await(asha->store->syncNow());
        const Message* m = lastIn(*asha->store, chat);
        return m && m->text == u"Then ravi"_s;
    }));
    Composer* composer = screen->composer();
    MessageField* field = composer->bar()->field();

    // With text in the field, Up only moves the cursor.
    field->setText(u"draft"_s);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_FALSE(composer->editing());
    EXPECT_EQ(field->text(), u"draft"_s);

    field->setText(QString());
    QTest::keyClick(field, Qt::Key_Up);
    ASSERT_TRUE(composer->editing());
    EXPECT_EQ(composer->editing()->text, u"Second from asha"_s);
    EXPECT_EQ(field->text(), u"Second from asha"_s);
    EXPECT_TRUE(composer->bar()->banner()->isVisible());

    // The edit is saved through the usual path.
    const qint64 edited = composer->editing()->id;
    field->setText(u"Second from asha, edited"_s);
    // Ctrl+Return saves the edit. The new text is checked in the local database by id, and editing
    // ends afterwards.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return dbText(u"SELECT text FROM messages WHERE id = %1"_s.arg(edited)) ==
               u"Second from asha, edited"_s;
    }));
    EXPECT_FALSE(composer->editing());
}

TEST_F(ChatScreenTest, MoreReactionsSendsTheEmojiChosenInThePicker) {
    const qint64 chat = directChat();
    ASSERT_FALSE(await(ravi->store->sendText(chat, u"Launch day"_s)));
    auto* screen = open(chat);
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Message* m = lastIn(*asha->store, chat);
        return m && m->text == u"Launch day"_s;
    }));
    const qint64 id = lastIn(*asha->store, chat)->id;

    // offer returns a task that is kept in `offering`. It becomes ready once the actions sheet has
    // finished, here after the picker's choice.
    auto offering = screen->actions()->offer(id);
    Overlay* sheet = overlay(u"messageActions"_s);
    ASSERT_TRUE(sheet);
    auto* more = sheet->findChild<QPushButton*>(u"moreReactions"_s);
    ASSERT_NE(more, nullptr);
    more->click();
    auto* picker = sheet->findChild<EmojiPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(sheet->findChild<QWidget*>(u"quickReactions"_s)->isVisible());
    picker->searchField()->setText(u"rocket"_s);
    // Return in the search field chooses a result for "rocket". The test expects the rocket emoji,
    // marked as asha's own.
    QTest::keyClick(picker->searchField(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return offering.isReady(); }));
    const Message* reacted = lastIn(*asha->store, chat);
    ASSERT_TRUE(reacted && reacted->id == id);
    ASSERT_EQ(reacted->reactions.size(), 1);
    EXPECT_EQ(reacted->reactions[0].emoji, u"🚀"_s);
    EXPECT_TRUE(reacted->reactions[0].mine);
}

}  // namespace
}  // namespace tovio::test
