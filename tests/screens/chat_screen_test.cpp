/*
 * Drives an open chat screen from start to finish against two fixture devices that share one test
 * server: asha, whose window shows the screen, and ravi. It covers sending, receipts, replies,
 * edits, reactions, deletion, failed sends, paging, secret chats, reports, drops and pastes, host
 * features and theme changes. Each test acts through the screen's composer, action runner or chat
 * menu, then polls with waitUntil, usually calling syncNow on one store per poll, until the other
 * store or the screen's model shows the change. Dialogs and sheets are found by object name and
 * answered with choose while the action's future is still pending, so that future is kept and only
 * waited on afterwards.
 */
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>

#include "chat_fixture.h"
#include "screens/bubble_delegate.h"
#include "screens/chat_header.h"
#include "screens/chat_menu.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_action_runner.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "screens/secret_gate.h"
#include "screens/secret_key_screen.h"
#include "ui/theme.h"
#include "widgets/bubble.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// The notice a bubble shows for a message seen by someone else.
QString noticeOf(const Message& m) {
    // Lays the message out in a standalone bubble with a default BubbleInput and fixed sizes, then
    // reads back only the notice it derived.
    MessageBubble bubble;
    BubbleInput in;
    bubble.setUp(m, in, 600, 900);
    return bubble.notice();
}

// Linear search of the chat's stored messages; returns nullptr when the store has no list for the
// chat or no message with that id.
const Message* byId(ChatStore& store, qint64 chatId, qint64 id) {
    if (const auto* list = store.messages(chatId)) {
        for (const Message& m : *list) {
            if (m.id == id) {
                return &m;
            }
        }
    }
    return nullptr;
}

// One message's life on both devices; the steps must run in this order because later ones reuse
// sent, fromRavi and answer from earlier ones.
TEST_F(ChatScreenTest, TwoPeopleChatWithRepliesEditsReactionsStarsAndDeletes) {
    const qint64 chat = directChat();
    ASSERT_NE(chat, 0);
    auto* screen = open(chat);

    // Sending from the field; the other side gets it by sync (delivered), then opens the chat
    // (read).
    auto* field = screen->composer()->bar()->field();
    field->setText(u"Hello from the window"_s);
    // Ctrl+Return sends from the field, and the field empties at once, before the store holds the
    // server's copy.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    // Waits for a positive id, so the copy taken next carries the id used by every later lookup on
    // both stores.
    ASSERT_TRUE(waitUntil([&] {
        const Message* m = lastIn(*asha->store, chat);
        return m && m->id > 0 && m->text == u"Hello from the window"_s;
    }));
    const Message sent = *lastIn(*asha->store, chat);
    // ravi only syncs here and does not open the chat, so asha's tick is expected to reach
    // delivered and not yet read.
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Chat* c = ravi->store->chat(chat);
        return c && c->last && c->last->id == sent.id;
    }));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return asha->store->tickOf(*byId(*asha->store, chat, sent.id)) == Tick::delivered;
    }));
    // Opening the chat on ravi's store is what the next wait expects to move the tick from
    // delivered to read.
    await(ravi->store->open(chat));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return asha->store->tickOf(*byId(*asha->store, chat, sent.id)) == Tick::read;
    }));

    // Message info lists the one recipient.
    auto informing = screen->actions()->run(sent, u"info"_s);
    Overlay* info = overlay(u"messageInfo"_s);
    ASSERT_TRUE(info);
    auto* receipts = info->panel()->findChild<QWidget*>(u"receipts"_s);
    ASSERT_TRUE(receipts);
    // One receipt row, one for each other member of the direct chat.
    EXPECT_EQ(receipts->layout()->count(), 1);
    EXPECT_TRUE(receipts->isVisible());
    info->choose(u"close"_s);
    ASSERT_TRUE(waitUntil([&] { return informing.isReady(); }));

    // Receiving: the list shows the other side's message once a sync brings it.
    ASSERT_FALSE(await(ravi->store->sendText(chat, u"Reply from ravi"_s)).has_value());
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        // Reads the model's last row as text, so the check passes only once the reply is at the
        // bottom; with no rows the index is -1, its data is empty and the poll just continues.
        const auto& rows = screen->model()->rows();
        return screen->model()->index(int(rows.size()) - 1).data().toString() ==
               u"Reply from ravi"_s;
    }));
    const Message fromRavi = *lastIn(*asha->store, chat);

    // Reply.
    await(screen->actions()->run(fromRavi, u"reply"_s));
    ASSERT_TRUE(screen->composer()->replyTo());
    EXPECT_FALSE(screen->composer()->bar()->banner()->isHidden());
    field->setText(u"Answering"_s);
    await(screen->composer()->send());
    EXPECT_FALSE(screen->composer()->replyTo());
    const Message answer = *lastIn(*asha->store, chat);
    ASSERT_TRUE(answer.replyTo);
    EXPECT_EQ(answer.replyTo->id, fromRavi.id);

    // Edit.
    await(screen->actions()->run(answer, u"edit"_s));
    EXPECT_EQ(field->text(), u"Answering"_s);
    field->setText(u"Answering, edited"_s);
    await(screen->composer()->send());
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return byId(*asha->store, chat, answer.id)->text == u"Answering, edited"_s;
    }));
    {
        // The list shows the edit.
        const int row = screen->model()->rowOf(answer.id);
        // Builds the bubble for that row at the delegate's current row width, so the drawn text is
        // checked as well as the model's.
        auto* b = screen->delegate()->bubble(row, screen->delegate()->rowWidth());
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text().text().toStdString(), "Answering, edited");
        EXPECT_EQ(screen->model()->index(row).data().toString().toStdString(), "Answering, edited");
    }
    // ravi must see both the new text and the edited flag.
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Message* m = byId(*ravi->store, chat, answer.id);
        return m && m->edited && m->text == u"Answering, edited"_s;
    }));

    // React, then react again with the same emoji to take it back; star.
    auto after = await(screen->actions()->run(fromRavi, u"react:👍"_s));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->reactions.size(), 1);
    EXPECT_TRUE(after->reactions[0].mine);
    after = await(screen->actions()->run(*after, u"react:👍"_s));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->reactions.isEmpty());
    // star runs on the first fromRavi copy, and only starred is checked on the result.
    after = await(screen->actions()->run(fromRavi, u"star"_s));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->starred);

    // Delete for everyone: the other side sees the deleted notice.
    auto deleting = screen->actions()->run(answer, u"delete"_s);
    Overlay* dialog = overlay(u"dialogLayer"_s);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->panel()->findChild<QPushButton*>(u"everyone"_s));
    dialog->choose(u"everyone"_s);
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Message* m = byId(*ravi->store, chat, answer.id);
        return m && m->deleted;
    }));
    EXPECT_EQ(noticeOf(*byId(*ravi->store, chat, answer.id)), u"This message was deleted"_s);
}

// With the server stopped, a failed send or edit must put the text and its reply or edit target
// back into the composer.
TEST_F(ChatScreenTest, FailedSendOrEditGivesTheWordsBack) {
    const qint64 chat = directChat();
    auto* screen = open(chat);
    auto* field = screen->composer()->bar()->field();
    field->setText(u"A kept message"_s);
    await(screen->composer()->send());
    const Message own = *lastIn(*asha->store, chat);
    ASSERT_GT(own.id, 0);
    // Picks a message sent by ravi to reply to.
    const Message other =
        *std::find_if(asha->store->messages(chat)->cbegin(), asha->store->messages(chat)->cend(),
                      [](const Message& m) { return m.sender == u"ravi"_s; });

    // Stops the server so that the send and the edit that follow fail.
    server.stop();

    // The text and the message it answered come back, and nothing pending stays.
    await(screen->actions()->run(other, u"reply"_s));
    field->setText(u"Words that must not be lost"_s);
    await(screen->composer()->send());
    EXPECT_EQ(field->text(), u"Words that must not be lost"_s);
    ASSERT_TRUE(screen->composer()->replyTo());
    EXPECT_EQ(screen->composer()->replyTo()->id, other.id);
    // The last stored message is still the earlier one with a positive id, so the failed send left
    // no pending entry.
    EXPECT_GT(lastIn(*asha->store, chat)->id, 0);

    // A failed edit comes back as the edit it was.
    field->clear();
    // bannerClose drops the reply target, so the edit below starts from an empty composer.
    QTest::mouseClick(screen->composer()->bar()->findChild<QToolButton*>(u"bannerClose"_s),
                      Qt::LeftButton);
    await(screen->actions()->run(own, u"edit"_s));
    field->setText(u"An edit that failed"_s);
    await(screen->composer()->send());
    // The composer is back in edit mode on the same message, with the attempted text in the field.
    ASSERT_TRUE(screen->composer()->editing());
    EXPECT_EQ(screen->composer()->editing()->id, own.id);
    EXPECT_EQ(field->text(), u"An edit that failed"_s);

    // Something typed meanwhile wins over the restored text.
    field->clear();
    QTest::mouseClick(screen->composer()->bar()->findChild<QToolButton*>(u"bannerClose"_s),
                      Qt::LeftButton);
    field->setText(u"first"_s);
    // send is not awaited, so the field can change while the send is in flight; the restore on
    // failure must not overwrite the newer text.
    auto sending = screen->composer()->send();
    field->setText(u"typed meanwhile"_s);
    ASSERT_TRUE(waitUntil([&] { return sending.isReady(); }));
    EXPECT_EQ(field->text(), u"typed meanwhile"_s);
}

// 120 messages from ravi are more than the first page, so hasMore is true and reaching the top
// loads another page.
TEST_F(ChatScreenTest, OlderPagesLoadAtTheTopWithoutMovingTheView) {
    const qint64 chat = directChat();
    for (int i = 0; i < 120; ++i) {
        await(ravi->service.sendText(chat, u"Line %1"_s.arg(i)));
    }
    await(asha->store->syncNow());
    auto* screen = open(chat);
    ASSERT_TRUE(asha->store->hasMore(chat).value_or(false));
    auto* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(list->fromBottom(), 0);
    const int before = screen->model()->rowCount();
    // Takes a message near the top as an anchor by id, because its row number shifts once older
    // rows are inserted above it.
    const qint64 oldest = screen->model()->row(2).id;

    // Moving to the top starts the older-page load; the anchor's top edge is measured before the
    // new rows arrive.
    list->verticalScrollBar()->setValue(0);
    const int top = list->visualRect(screen->model()->index(screen->model()->rowOf(oldest))).top();
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() > before; }));
    // Lets the view lay out the inserted rows before the anchor is measured again.
    QApplication::processEvents();
    const int now = list->visualRect(screen->model()->index(screen->model()->rowOf(oldest))).top();
    // Within 2 pixels: the view keeps the anchor where it was instead of jumping.
    EXPECT_NEAR(now, top, 2);
}

TEST_F(ChatScreenTest, SecretChatGateVerificationAndSealedEdits) {
    const qint64 secret = await(asha->store->startSecret(u"ravi"_s));
    auto* screen = new ChatScreen(secret, true);
    window.setHome(screen);
    // Until ravi accepts, asha's composer shows the gate: waiting, no accept button, and an end
    // button that cancels the invite.
    ASSERT_TRUE(
        waitUntil([&] { return screen->composer()->bar()->mode() == InputBar::Mode::gate; }));
    EXPECT_TRUE(screen->composer()->gate()->waiting());
    EXPECT_TRUE(screen->composer()->gate()->acceptButton()->isHidden());
    EXPECT_EQ(screen->composer()->gate()->endButton()->text(), u"Cancel invite"_s);

    // The invited side accepts through its gate.
    await(ravi->store->syncNow());
    // scope points at ravi's store only while ravi's screen is built, then goes back to asha's
    // store for the rest of the test.
    scope.attach(ravi->store.get(), {});
    Navigator raviWindow;
    auto* raviScreen = new ChatScreen(secret, true);
    raviWindow.setHome(raviScreen);
    raviWindow.show();
    scope.attach(asha->store.get(), {});
    ASSERT_TRUE(
        waitUntil([&] { return raviScreen->composer()->bar()->mode() == InputBar::Mode::gate; }));
    EXPECT_FALSE(raviScreen->composer()->gate()->waiting());
    // Accepting on ravi's side activates the secret, but asha's composer leaves the gate only
    // after a sync brings that in.
    QTest::mouseClick(raviScreen->composer()->gate()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const Chat* c = ravi->store->chat(secret);
        return c && c->secret && c->secret->active();
    }));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return screen->composer()->bar()->mode() == InputBar::Mode::writing;
    }));

    // Both sides see the same safety number.
    const SecretKeyScreen mine(*asha->store->chat(secret));
    const SecretKeyScreen theirs(*ravi->store->chat(secret));
    // The safety number comes in 12 groups, and both devices must produce the same groups.
    EXPECT_EQ(mine.groups().size(), 12);
    EXPECT_EQ(mine.groups(), theirs.groups());

    // An edit in a secret chat reaches the server sealed.
    auto* field = screen->composer()->bar()->field();
    field->setText(u"sealed hello"_s);
    await(screen->composer()->send());
    const Message own = *lastIn(*asha->store, secret);
    ASSERT_GT(own.id, 0);
    await(screen->actions()->run(own, u"edit"_s));
    field->setText(u"sealed and edited"_s);
    await(screen->composer()->send());
    // (A sync that was under way may briefly bring the older text back; the next one settles.)
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        return byId(*asha->store, secret, own.id)->text == u"sealed and edited"_s;
    }));
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Message* m = byId(*ravi->store, secret, own.id);
        return m && m->text == u"sealed and edited"_s;
    }));
    // Reads the server's database directly: the stored text must start with e2e1: and hold none of
    // the plain words.
    const QString stored = dbText(u"SELECT text FROM messages WHERE id=%1"_s.arg(own.id));
    EXPECT_TRUE(stored.startsWith(u"e2e1:"_s)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(u"sealed"_s));

    // Reporting there asks first, then sends the opened text along.
    ASSERT_FALSE(await(ravi->store->sendText(secret, u"secret words"_s)).has_value());
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Message* m = lastIn(*asha->store, secret);
        return m && m->text == u"secret words"_s;
    }));
    // Report here shows a reason sheet and then a consent dialog; after send, the report row holds
    // the reason and the decrypted text.
    auto reporting = screen->actions()->run(*lastIn(*asha->store, secret), u"report"_s);
    Overlay* reasons = overlay(u"reportReason"_s);
    ASSERT_TRUE(reasons);
    reasons->choose(u"Spam"_s);
    Overlay* consent = overlay(u"dialogLayer"_s);
    ASSERT_TRUE(consent);
    consent->choose(u"send"_s);
    ASSERT_TRUE(waitUntil([&] { return reporting.isReady(); }));
    EXPECT_EQ(dbText(u"SELECT reason || '|' || text FROM reports"_s), u"Spam|secret words"_s);

    // A third device of the same person cannot read it.
    Device third(server.origin(), dir.path() + u"/t"_s, u"ravi"_s, server.demoPassword());
    await(third.store->start());
    await(third.store->open(secret));
    const Message* locked = byId(*third.store, secret, own.id);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->locked);
    EXPECT_EQ(noticeOf(*locked), u"This message can't be read on this device."_s);

    // Disappearing messages: the header shows the timer once it is set.
    auto timing = screen->chatMenu()->run(u"timer"_s);
    Overlay* timers = overlay(u"timerSheet"_s);
    ASSERT_TRUE(timers);
    timers->choose(u"300"_s);
    ASSERT_TRUE(waitUntil([&] { return timing.isReady(); }));
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Chat* c = asha->store->chat(secret);
        return c && c->secret && c->secret->ttl == 300;
    }));
    auto* timerLabel = screen->findChild<QLabel*>(u"chatTimer"_s);
    EXPECT_FALSE(timerLabel->isHidden());
    EXPECT_TRUE(timerLabel->text().endsWith(u"5 minutes"_s));

    // Ending from the wide layout leaves the notice in the pane.
    auto ending = screen->chatMenu()->endSecret(true);
    Overlay* confirm = overlay(u"dialogLayer"_s);
    ASSERT_TRUE(confirm);
    confirm->choose(u"end"_s);
    ASSERT_TRUE(waitUntil([&] { return ending.isReady(); }));
    EXPECT_TRUE(screen->ended());
    auto* endedText = screen->findChild<QLabel*>(u"chatEnded"_s);
    EXPECT_TRUE(endedText->isVisible());
    EXPECT_EQ(endedText->text(), u"This chat has ended."_s);
    raviWindow.setHome(new QWidget);
}

// In a plain chat the report goes straight from the reason sheet to the server, and the text part
// of the joined row is empty.
TEST_F(ChatScreenTest, ReportSendsReasonAndMessage) {
    const qint64 chat = directChat();
    auto* screen = open(chat);
    const Message other =
        *std::find_if(asha->store->messages(chat)->cbegin(), asha->store->messages(chat)->cend(),
                      [](const Message& m) { return m.sender == u"ravi"_s; });
    auto reporting = screen->actions()->run(other, u"report"_s);
    Overlay* reasons = overlay(u"reportReason"_s);
    ASSERT_TRUE(reasons);
    reasons->choose(u"Fraud or scam"_s);
    ASSERT_TRUE(waitUntil([&] { return reporting.isReady(); }));
    EXPECT_EQ(dbText(u"SELECT reason || '|' || message_id || '|' || chat_id || '|' || text "
                     "FROM reports"_s),
              u"Fraud or scam|%1|%2|"_s.arg(other.id).arg(chat));
}

TEST_F(ChatScreenTest, DroppedFileAndPastedPictureArrive) {
    const qint64 chat = directChat();
    auto* screen = open(chat);
    await(ravi->store->open(chat));
    const QString path = dir.file(u"trip notes.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Station at 8");
    file.close();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // A drop at a point inside the screen, carrying the file's URL with a copy action.
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the screen: the application passes drops on only during a drag.
    static_cast<QObject*>(screen)->event(&drop);
    // The dropped file keeps its name and reaches ravi as a document.
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Message* m = lastIn(*ravi->store, chat);
        return m && m->mediaName == u"trip notes.txt"_s;
    }));
    EXPECT_EQ(lastIn(*ravi->store, chat)->kind, MessageKind::document);

    // A picture pasted into the field goes the same way, as a photo.
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::cyan);
    // Ctrl+V with an image on the clipboard sends it as a photo named image.png and leaves the
    // field empty.
    QApplication::clipboard()->setImage(picture);
    auto* field = screen->composer()->bar()->field();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        await(ravi->store->syncNow());
        const Message* m = lastIn(*ravi->store, chat);
        return m && m->kind == MessageKind::image;
    }));
    EXPECT_EQ(lastIn(*ravi->store, chat)->mediaName, u"image.png"_s);
}

// A host that offers everything and records what it was asked for.
struct RecordingHost : ChatScreenHost {
    // Says yes to every feature, so every host-dependent control is shown.
    bool offers(Feature) const override { return true; }
    // Keeps each call request so the test can check its chat, state and video flag.
    void call(QWidget*, const CallInfo& call) override { calls << call; }
    // Records only the id of the item the gallery opens at.
    void gallery(QWidget*, const QList<Message>& items, int start, bool) override {
        opened = items.value(start).id;
    }
    QList<CallInfo> calls;
    qint64 opened = 0;
};

TEST_F(ChatScreenTest, ControlsOfFeaturesTheHostDoesNotOfferAreHidden) {
    const qint64 chat = directChat();
    // Joins the choice codes with spaces, so a whole menu is compared as one string.
    const auto codes = [](const QList<Choice>& items) {
        QStringList list;
        for (const Choice& c : items) {
            list << c.code;
        }
        return list.join(u' ');
    };

    // Without a host: no call buttons, no chat info, no tap on the title.
    auto* bare = open(chat);
    auto* video = bare->header()->findChild<QToolButton*>(u"videoCall"_s);
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->isHidden());
    EXPECT_TRUE(bare->header()->findChild<QToolButton*>(u"voiceCall"_s)->isHidden());
    // Without a host the menu lacks info, and the screen's actions offer neither share nor
    // forward.
    EXPECT_EQ(codes(bare->chatMenu()->items(*asha->store->chat(chat))),
              u"mute clear block report"_s);
    EXPECT_FALSE(bare->actions()->offers().share);
    EXPECT_FALSE(bare->actions()->offers().forward);
    EXPECT_EQ(bare->header()->findChild<QWidget*>(u"titleArea"_s)->cursor().shape(),
              Qt::ArrowCursor);

    // A host that offers them: the controls show and reach it.
    auto host = std::make_shared<RecordingHost>();
    // Builds the screen directly so the host can be passed in, then waits for rows so the chat has
    // loaded before the checks.
    auto* screen = new ChatScreen(chat, true, host);
    window.setHome(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() > 1; }));
    EXPECT_EQ(codes(screen->chatMenu()->items(*asha->store->chat(chat))),
              u"info mute clear block report"_s);
    EXPECT_TRUE(screen->actions()->offers().share);
    auto* voice = screen->header()->findChild<QToolButton*>(u"voiceCall"_s);
    ASSERT_FALSE(voice->isHidden());
    // Clicking voice must hand the host a ringing, non-video call for this chat.
    QTest::mouseClick(voice, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !host->calls.isEmpty(); }));
    EXPECT_EQ(host->calls[0].chatId, chat);
    EXPECT_EQ(host->calls[0].state, CallState::ringing);
    EXPECT_FALSE(host->calls[0].video());
}

TEST_F(ChatScreenTest, ThemeSwitchRestylesTheOpenComposer) {
    applyTheme(ThemeMode::dark);
    const qint64 chat = directChat();
    auto* screen = open(chat);
    const Message other =
        *std::find_if(asha->store->messages(chat)->cbegin(), asha->store->messages(chat)->cend(),
                      [](const Message& m) { return m.sender == u"ravi"_s; });
    await(screen->actions()->run(other, u"reply"_s));
    InputBar* bar = screen->composer()->bar();
    ASSERT_TRUE(bar->banner()->isVisible());
    QApplication::processEvents();

    // The field's fill, the banner's title and the attach icon, in the theme now in use.
    const auto fieldFill = [&] {
        MessageField* field = bar->field();
        return field->grab().toImage().pixelColor(field->width() - 24, field->height() / 2).rgb();
    };
    const auto titleColour = [&] {
        return bar->banner()
            ->findChild<QLabel*>(u"bannerTitle"_s)
            ->palette()
            .color(QPalette::WindowText);
    };
    // The icon's ink: its strongest pixel (opaque and far from the black it may be drawn on).
    const auto iconHas = [&](const QColor& colour) {
        const QImage icon = bar->attachButton()->icon().pixmap(22, 22).toImage();
        QColor ink;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Strength is alpha times the channel sum: opaque (160,160,160) scores 255*480 =
                // 122400, while half-clear white at alpha 128 scores 97920, so faint and dark
                // pixels lose.
                const auto strength = [](const QColor& k) {
                    return k.alpha() * (k.red() + k.green() + k.blue());
                };
                if (strength(c) > strength(ink)) {
                    ink = c;
                }
            }
        }
        // The ink must be mostly opaque (alpha above 200) and within 15 of the colour on every
        // channel.
        return ink.alpha() > 200 && std::abs(ink.red() - colour.red()) < 16 &&
               std::abs(ink.green() - colour.green()) < 16 &&
               std::abs(ink.blue() - colour.blue()) < 16;
    };
    // Reference themes built directly, to compare what the widgets show after each switch.
    const HudTheme dark = buildHudTheme(Brightness::dark);
    const HudTheme light = buildHudTheme(Brightness::light);
    EXPECT_EQ(fieldFill(), dark.inputFill.rgb());
    EXPECT_EQ(titleColour(), dark.accent);
    EXPECT_TRUE(iconHas(dark.muted));

    applyTheme(ThemeMode::light);
    QApplication::processEvents();
    EXPECT_TRUE(bar->banner()->isVisible());
    EXPECT_EQ(fieldFill(), light.inputFill.rgb());
    EXPECT_EQ(titleColour(), light.accent);
    EXPECT_TRUE(iconHas(light.muted));
    // The dark ink must be gone, so the icon really was redrawn after the switch.
    EXPECT_FALSE(iconHas(dark.muted));
    // Puts the theme back to dark, the mode this test started in.
    applyTheme(ThemeMode::dark);
}

}  // namespace
}  // namespace tovio::test
