// Finding text in the open conversation: the loaded messages at once, older ones from the
// server's search, marks in the bubbles, and the bar's keys.
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "chat_fixture.h"
#include "screens/bubble_delegate.h"
#include "screens/chat_find_bar.h"
#include "screens/message_list_view.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

class ChatFindTest : public ChatScreenTest {
  protected:
    void TearDown() override {
        ChatFindBar::setSearchForTests({});
        ChatScreenTest::TearDown();
    }

    // The chat as a page over an empty first page: an Escape nobody takes would close it.
    ChatScreen* page(qint64 chatId) {
        window.setHome(new QWidget);
        auto* screen = new ChatScreen(chatId, false);
        window.push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->model()->rowCount() > 1; }));
        return screen;
    }
    qint64 idOf(qint64 chatId, const QString& text) {
        for (const Message& m : *asha->store->messages(chatId)) {
            if (m.text == text) {
                return m.id;
            }
        }
        return 0;
    }
    // The colour in the middle of the first place `text` is shown in the bubble of `id`.
    QRgb colourOver(ChatScreen* screen, qint64 id, const QString& text) {
        auto* list = screen->list();
        const int row = screen->model()->rowOf(id);
        list->scrollTo(screen->model()->index(row), QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        MessageBubble* b = screen->delegate()->bubble(row, screen->delegate()->rowWidth());
        const int at = int(b->text().text().indexOf(text));
        const auto boxes = b->text().rangeRects(at, at + int(text.size()));
        if (boxes.isEmpty()) {
            return 0;
        }
        const QPointF centre = list->visualRect(screen->model()->index(row)).topLeft() +
                               b->textOrigin() + boxes.first().center();
        return list->viewport()->grab().toImage().pixel(centre.toPoint());
    }
    static QString count(ChatFindBar* bar) { return bar->counter()->text(); }
};

TEST_F(ChatFindTest, FindsLoadedMessagesAtOnceAndStepsThroughThem) {
    const qint64 chat = directChat();
    ChatScreen* screen = page(chat);
    const QRgb plain = colourOver(screen, idOf(chat, u"Great, I'll bring snacks."_s), u"at"_s);

    ChatFindBar* bar = ChatFindBar::open(screen);
    QTest::keyClicks(bar->field(), u"AT"_s);
    // "Saturday", "at the station", "Great": newest first, the newest shown.
    const QList<qint64> found{idOf(chat, u"Great, I'll bring snacks."_s),
                              idOf(chat, u"Yes! Meet at the station at 8."_s),
                              idOf(chat, u"Hi Ravi! Are we still on for Saturday?"_s)};
    EXPECT_EQ(bar->matches(), found);
    EXPECT_EQ(count(bar), u"1 of 3"_s);
    EXPECT_EQ(screen->delegate()->found(), u"AT"_s);
    ASSERT_NE(plain, 0u);
    EXPECT_NE(colourOver(screen, found[0], u"at"_s), plain);  // the text is marked

    struct Step {
        QKeyCombination keys;
        int current;
    };
    const Step steps[] = {
        {QKeyCombination(Qt::Key_Return), 1},
        {QKeyCombination(Qt::Key_Return), 2},
        {QKeyCombination(Qt::Key_Return), 2},  // the oldest: stays
        {QKeyCombination(Qt::SHIFT, Qt::Key_Return), 1},
        {QKeyCombination(Qt::SHIFT, Qt::Key_Return), 0},
        {QKeyCombination(Qt::SHIFT, Qt::Key_Return), 0},  // the newest: stays
    };
    for (const Step& step : steps) {
        QTest::keyClick(bar->field(), step.keys.key(), step.keys.keyboardModifiers());
        EXPECT_EQ(bar->current(), step.current);
        EXPECT_EQ(screen->highlight(), found[step.current]);
    }
    bar->nextButton()->click();
    EXPECT_EQ(count(bar), u"2 of 3"_s);

    // A new message that holds the text counts at once; the match shown stays shown.
    await(ravi->service.sendText(chat, u"What time?"_s));
    ASSERT_TRUE(waitUntil([&] { return bar->matches().size() == 4; }));
    EXPECT_EQ(bar->currentId(), found[1]);
    EXPECT_EQ(count(bar), u"3 of 4"_s);

    // Escape closes the bar (and not the page), clears the marks and gives the typing back.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(window.depth(), 2);
    EXPECT_TRUE(screen->delegate()->found().isEmpty());
    EXPECT_EQ(colourOver(screen, found[0], u"at"_s), plain);
}

TEST_F(ChatFindTest, GoesToAnOlderMatchThatTheServerFoundOrSaysItCannot) {
    const qint64 chat = directChat();
    // More than a page after the first message.
    for (int i = 0; i < 60; ++i) {
        await(ravi->service.sendText(chat, u"filler "_s + QString::number(i)));
    }
    ChatScreen* screen = page(chat);
    ASSERT_TRUE(asha->store->hasMore(chat).value_or(false));
    const QString first = u"Hi Ravi! Are we still on for Saturday?"_s;
    ASSERT_EQ(idOf(chat, first), 0);  // not loaded

    ChatFindBar* bar = ChatFindBar::open(screen);
    QTest::keyClicks(bar->field(), u"saturday"_s);
    EXPECT_EQ(count(bar), u"0 of 0"_s);
    ASSERT_TRUE(waitUntil([&] { return bar->matches().size() == 1; }));
    EXPECT_EQ(bar->serverSearches(), 1);
    EXPECT_EQ(count(bar), u"1 of 1"_s);

    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !bar->loading() && idOf(chat, first) != 0; }));
    const qint64 id = idOf(chat, first);
    EXPECT_EQ(bar->currentId(), id);
    EXPECT_EQ(screen->highlight(), id);
    // It is in view.
    const QRect shown =
        screen->list()->visualRect(screen->model()->index(screen->model()->rowOf(id)));
    EXPECT_TRUE(screen->list()->viewport()->rect().intersects(shown));

    // A match that no page holds (gone meanwhile): every older page is loaded, then it says so.
    ChatFindBar::setSearchForTests([chat](QString) -> QCoro::Task<QList<Message>> {
        Message gone;
        gone.id = 1'000'000;
        gone.chatId = chat;
        gone.text = u"no such thing"_s;
        co_return QList<Message>{gone};
    });
    bar->field()->setText(u"such"_s);
    ASSERT_TRUE(waitUntil([&] { return bar->matches() == QList<qint64>{1'000'000}; }));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QLabel* snack = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        snack = window.findChild<QLabel*>(u"snack"_s);
        return snack && snack->isVisible();
    }));
    EXPECT_EQ(snack->text(), u"This message could not be loaded."_s);
    EXPECT_FALSE(bar->loading());
    EXPECT_FALSE(asha->store->hasMore(chat).value_or(true));
}

// The server cannot read a secret chat: only what is loaded on this device is searched.
TEST_F(ChatFindTest, ASecretChatIsSearchedOnlyInItsLoadedMessages) {
    const qint64 chat = await(asha->store->startSecret(u"ravi"_s));
    await(ravi->store->syncNow());
    await(ravi->store->acceptSecret(chat));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Chat* c = asha->store->chat(chat);
        return c && c->secret && c->secret->state == u"active"_s;
    }));
    ASSERT_FALSE(await(asha->store->sendText(chat, u"the boat leaves at noon"_s)).has_value());
    int asked = 0;
    ChatFindBar::setSearchForTests([&](QString) -> QCoro::Task<QList<Message>> {
        ++asked;
        co_return QList<Message>{};
    });
    ChatScreen* screen = open(chat);
    ChatFindBar* bar = ChatFindBar::open(screen);
    QTest::keyClicks(bar->field(), u"boat"_s);
    EXPECT_EQ(count(bar), u"1 of 1"_s);
    QTest::qWait(ChatFindBar::kSearchDelayMs + 200);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(bar->serverSearches(), 0);
}

}  // namespace
}  // namespace tovio::test
