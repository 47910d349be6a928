/*
 * Tests where the chat list opens, how it follows new messages, the jump button's count, and how
 * the header title is cut to width and placed. ChatScrollTest adds fromRavi, which sends numbered
 * messages through ravi's service, and scrollUp, which parks the list halfway up. Messages reach
 * asha's screen only after asha's store syncs, so each wait calls syncNow before checking. Opening
 * a chat and then swapping the home widget is used to mark the earlier messages read before the
 * chat is opened again.
 */
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "chat_fixture.h"
#include "screens/chat_header.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"

using namespace Qt::StringLiterals;

namespace tovio::test {
namespace {

class ChatScrollTest : public ChatScreenTest {
  protected:
    // Sends count messages named prefix plus 0, 1 and so on, each one awaited, so their order is
    // fixed.
    void fromRavi(qint64 chat, int count, const QString& prefix) {
        for (int i = 0; i < count; ++i) {
            await(ravi->service.sendText(chat, prefix + QString::number(i)));
        }
    }
    // Half the scroll maximum keeps the list away from both ends; processEvents lets the view
    // react before fromBottom is read.
    static void scrollUp(MessageListView* list) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
    }
};

// Scrolled up, arrivals are counted on the jump button (which takes the list to the newest end
// and goes away), and the user's own message brings the list to it.
TEST_F(ChatScrollTest, ScrolledUpListCountsArrivalsAndFollowsOwnSends) {
    const qint64 chat = directChat();
    fromRavi(chat, 40, u"Line "_s);
    await(asha->store->syncNow());
    // Read once, so the chat opens at its newest end.
    open(chat);
    // Swapping the home widget closes the screen, so the next open builds it afresh.
    window.setHome(new QWidget);
    QApplication::processEvents();
    auto* screen = open(chat);
    auto* list = screen->list();
    auto* jump = screen->jumpButton();
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(list->fromBottom(), 0);
    EXPECT_FALSE(jump->isVisible());

    // At the newest end new messages are followed and nothing is counted.
    int rows = screen->model()->rowCount();
    fromRavi(chat, 1, u"Seen "_s);
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return screen->model()->rowCount() > rows;
    }));
    EXPECT_EQ(list->fromBottom(), 0);
    EXPECT_FALSE(jump->isVisible());

    scrollUp(list);
    const int distance = list->fromBottom();
    ASSERT_GT(distance, 0);
    rows = screen->model()->rowCount();
    fromRavi(chat, 2, u"New "_s);
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return screen->model()->rowCount() >= rows + 2;
    }));
    EXPECT_GT(list->fromBottom(), 0);
    ASSERT_TRUE(jump->isVisible());
    // The jump button's text carries the number of arrivals since scrolling up: 2 here, then 3
    // after one more.
    EXPECT_TRUE(jump->text().contains(u"2"_s)) << jump->text().toStdString();
    fromRavi(chat, 1, u"More "_s);
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return jump->text().contains(u"3"_s);
    }));
    // The jump button must sit entirely inside the list's rect.
    EXPECT_TRUE(list->rect().contains(jump->geometry()));

    // Clicking brings the list to the bottom and hides the button at once, with no wait needed.
    jump->click();
    EXPECT_EQ(list->fromBottom(), 0);
    EXPECT_FALSE(jump->isVisible());

    scrollUp(list);
    ASSERT_GT(list->fromBottom(), 0);
    auto* field = screen->composer()->bar()->field();
    field->setText(u"Mine while scrolled up"_s);
    // One's own send brings the list back to the bottom even when scrolled up.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        const Message* last = lastIn(*asha->store, chat);
        return last && last->text == u"Mine while scrolled up"_s;
    }));
    QApplication::processEvents();
    EXPECT_EQ(list->fromBottom(), 0);
    EXPECT_FALSE(jump->isVisible());
}

// A chat opened with unread messages shows a line before the first of them and starts there.
TEST_F(ChatScrollTest, OpensAtTheUnreadLine) {
    const qint64 chat = directChat();
    // 30 messages are read by opening the chat, then 30 more arrive while it is closed, so the
    // unread count is 30.
    fromRavi(chat, 30, u"Read "_s);
    await(asha->store->syncNow());
    open(chat);
    window.setHome(new QWidget);
    QApplication::processEvents();
    fromRavi(chat, 30, u"Unread "_s);
    await(asha->store->syncNow());
    const Chat* before = asha->store->chat(chat);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->unread, 30);

    auto* screen = open(chat);
    auto* model = screen->model();
    auto* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));
    // divider stays -1 until an unread row is found; a second such row fails the check.
    int divider = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->row(row).kind == MessageRow::Kind::unread) {
            EXPECT_EQ(divider, -1) << "a second unread line at row " << row;
            divider = row;
        }
    }
    ASSERT_GT(divider, 0);
    EXPECT_EQ(model->row(divider).text, u"Unread messages"_s);
    // The row after the divider must be the first unread message, Unread 0.
    const Message* first = model->message(divider + 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, u"Unread 0"_s);
    const QRect line = list->visualRect(model->index(divider));
    EXPECT_GE(line.top(), 0);
    // The divider starts within the top third of the viewport, and the list is not at the bottom.
    EXPECT_LT(line.bottom(), list->viewport()->height() / 3);
    EXPECT_GT(list->fromBottom(), 0);
}

// The chat's name is cut to the header's width at every width, also after narrow and back.
TEST_F(ChatScrollTest, HeaderTitleFollowsTheWidth) {
    const QString name = u"Weekend trip to the hills"_s;
    const Chat made = await(asha->service.newGroup(name, {u"ravi"_s}));
    await(asha->store->syncNow());
    const qint64 group = made.id;
    ASSERT_NE(group, 0);
    auto* screen = open(group);
    auto* title = screen->findChild<QLabel*>(u"chatTitle"_s);
    ASSERT_TRUE(title);
    struct Step {
        int width;
        bool cut;
    };
    // Wide, narrow, then wide again: the title is cut only at 320 and must come back whole at 900.
    for (const Step step : {Step{900, false}, Step{320, true}, Step{900, false}}) {
        window.resize(step.width, 700);
        QApplication::processEvents();
        EXPECT_EQ(title->text() != name, step.cut)
            << "window " << step.width << " (" << window.width() << ", header "
            << screen->header()->width() << "): " << title->text().toStdString();
    }
}

// With no state line to show, the title is centred in the header rather than left on top.
TEST_F(ChatScreenTest, TitleIsCentredWithoutAStateLine) {
    const qint64 id = directChat();
    auto* screen = open(id);
    auto* title = screen->findChild<QLabel*>(u"chatTitle"_s);
    auto* state = screen->findChild<QLabel*>(u"chatSubtitle"_s);
    ASSERT_TRUE(title && state);
    Chat chat = *asha->store->chat(id);
    // Online gives a state line; offline with an empty lastSeen leaves nothing to show, so the
    // subtitle is hidden.
    for (const bool online : {true, false}) {
        chat.online = online;
        chat.lastSeen = QDateTime();
        screen->header()->show(chat);
        QApplication::processEvents();
        const int middle = screen->header()->height() / 2;
        const int titleMiddle = title->mapTo(screen->header(), title->rect().center()).y();
        if (online) {
            EXPECT_LT(titleMiddle, middle) << "the title sits above the state line";
        } else {
            EXPECT_FALSE(state->isVisible());
            // Centred within 2 pixels of the header's middle.
            EXPECT_NEAR(titleMiddle, middle, 2);
        }
    }
}

}  // namespace
}  // namespace tovio::test
