// The forward sheet: who is offered, the send button, and a message reaching two chats.
#include "screens/forward_sheet.h"

#include <QLabel>
#include <QListView>

#include "app/shell_chat_host.h"
#include "chat_fixture.h"
#include "screens/message_action_runner.h"

namespace tovio::test {
namespace {

using namespace Qt::StringLiterals;

// ForwardTargets is checked on its own, without a server. It is given five chats, and each chat's
// title is built from its id. Only the two direct chats that carry a block flag should be left
// out.
TEST(ForwardTargets, ChatsBlockedEitherWayAreLeftOutAndTicksKeepTheirOrder) {
    const auto chat = [](qint64 id, ChatKind kind, bool blocked, bool blockedMe) {
        Chat c;
        c.id = id;
        c.kind = kind;
        c.title = u"chat %1"_s.arg(id);
        c.blocked = blocked;
        c.blockedMe = blockedMe;
        return c;
    };
    ForwardTargets targets(
        {chat(1, ChatKind::direct, false, false), chat(2, ChatKind::direct, true, false),
         chat(3, ChatKind::direct, false, true), chat(4, ChatKind::secret, false, false),
         chat(5, ChatKind::group, false, false)});
    // Chat 2 (blocked) and chat 3 (blockedMe) are dropped. That leaves rows 0, 1 and 2 holding
    // chats 1, 4 and 5. The secret and group kinds are kept.
    ASSERT_EQ(targets.rowCount(), 3);
    QList<qint64> listed;
    for (int row = 0; row < targets.rowCount(); ++row) {
        listed << targets.data(targets.index(row), ForwardTargets::idRole).toLongLong();
    }
    EXPECT_EQ(listed, (QList<qint64>{1, 4, 5}));

    // toggle takes a row, not a chat id. Rows 2, 0 and 1 are chats 5, 1 and 4. The selection keeps
    // the order in which ticks were made, so 5 comes before 1. Ticking and then unticking row 1
    // leaves nothing behind.
    targets.toggle(2);
    targets.toggle(0);
    targets.toggle(1);
    targets.toggle(1);  // unticked again
    EXPECT_EQ(targets.selection(), (QList<qint64>{5, 1}));
    EXPECT_TRUE(targets.data(targets.index(2), ForwardTargets::tickedRole).toBool());
    EXPECT_FALSE(targets.data(targets.index(1), ForwardTargets::tickedRole).toBool());
    // With nothing selected, the label carries no count.
    EXPECT_EQ(forwardButtonText(0), u"Send"_s);
    EXPECT_EQ(forwardButtonText(2), u"Send (2)"_s);
}

TEST_F(ChatScreenTest, ForwardingOneMessageToTwoChatsReachesBoth) {
    const qint64 chat = directChat();
    const Chat group = await(asha->service.newGroup(u"Trip"_s, {u"ravi"_s}));
    const Chat withMeera = await(asha->service.direct(u"meera"_s));
    // The direct chat with meera exists before she is blocked. So the sheet has to filter out a
    // chat that the store really holds.
    await(asha->service.block(u"meera"_s, true));
    ASSERT_FALSE(await(asha->store->sendText(chat, u"see you at six"_s)).has_value());
    // Syncs repeatedly until the store holds the new group and meera's chat shows the block.
    // Without this wait, the sheet could be built from an older chat list.
    ASSERT_TRUE(waitUntil([&] {
        await(asha->store->syncNow());
        const Chat* meera = asha->store->chat(withMeera.id);
        return asha->store->chat(group.id) && meera && meera->blocked;
    }));
    const Message original = *lastIn(*asha->store, chat);
    ASSERT_GT(original.id, 0);

    auto* screen = new ChatScreen(chat, true, std::make_shared<ShellChatHost>());
    window.setHome(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() > 0; }));
    screen->actions()->run(original, u"forward"_s);
    Overlay* sheet = overlay(u"forwardSheet"_s);
    ASSERT_TRUE(sheet);
    auto* list = sheet->findChild<QListView*>(u"targets"_s);
    auto* send = sheet->findChild<QPushButton*>(u"send"_s);
    ASSERT_TRUE(list && send);
    // Nothing is ticked yet, so the send button starts disabled.
    EXPECT_FALSE(send->isEnabled());

    // Meera is blocked and not offered; tick the chat the message came from and the new group.
    QList<qint64> offered;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const qint64 id = index.data(ForwardTargets::idRole).toLongLong();
        offered << id;
        // The chat the message came from is a valid target too. The click goes to the centre of
        // the row's visual rect, as a user's click would.
        if (id == chat || id == group.id) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
        }
    }
    EXPECT_FALSE(offered.contains(withMeera.id));
    EXPECT_EQ(send->text(), u"Send (2)"_s);
    ASSERT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);

    // Both chats get the message (the one it came from too), and the notice counts them.
    const auto forwardedIn = [&](qint64 id) {
        // Looks through ravi's view of each chat. The forwarded flag separates the copy from the
        // original, which has the same text in the source chat.
        for (const Message& m : await(ravi->service.messages(id)).messages) {
            if (m.forwarded && m.text == u"see you at six"_s) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return forwardedIn(chat) && forwardedIn(group.id); }));
    ASSERT_TRUE(waitUntil([&] {
        auto* label = window.findChild<QLabel*>(u"snack"_s);
        return label && label->text() == u"Forwarded · 2"_s;
    }));
}

}  // namespace
}  // namespace tovio::test
