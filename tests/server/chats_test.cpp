/*
 * These tests exercise the chat API through the two signed-in demo clients of DemoTest, asha and
 * ravi. directId and groupId name the direct chat between them and the "Weekend trip" group. Most
 * tests act through one side's AppClient chat calls, await the result and then check what the
 * other side sees. statusOf captures the HTTP status of a call that is refused. Some tests sign
 * meera in as a third user who is outside the direct chat.
 */
#include <QDateTime>
#include <QFile>

#include "server_client.h"

namespace tovio::test {
namespace {

using ChatsTest = DemoTest;

// Only the name and bytes are set; the other UploadFile fields keep their defaults.
UploadFile bytesFile(const QString& name, const QByteArray& bytes) {
    UploadFile f;
    f.name = name;
    f.bytes = bytes;
    return f;
}

TEST_F(ChatsTest, ListAndDetailFromEachSide) {
    ChatList list = await(asha.chat.chats());
    // In the demo data asha has two chats, the direct one with ravi and the group. A positive
    // cursor shows that a sync position comes back with the list.
    ASSERT_EQ(list.chats.size(), 2);
    EXPECT_GT(list.cursor, 0);
    qint64 direct = directId();
    ChatDetail d = await(asha.chat.chat(direct));
    EXPECT_EQ(d.chat.other, QString("ravi"));
    EXPECT_EQ(d.chat.title, "Ravi Kumar");
    EXPECT_EQ(d.members.size(), 2);
    ASSERT_TRUE(d.chat.last.has_value());
    EXPECT_EQ(d.chat.last->text, "Perfect. See you there 👋");

    ChatDetail g = await(asha.chat.chat(groupId()));
    EXPECT_EQ(g.chat.title, "Weekend trip");
    EXPECT_EQ(g.chat.myRole, "admin");
    EXPECT_EQ(g.chat.membersCount, 3);
    EXPECT_FALSE(g.chat.other.has_value());
    EXPECT_EQ(await(ravi.chat.chat(groupId())).chat.myRole, "member");
}

TEST_F(ChatsTest, PagesOfFiftyOldestFirst) {
    qint64 chat = directId();
    QList<qint64> sent;
    for (int i = 0; i < 60; ++i)
        sent << await(asha.chat.sendText(chat, QString("m%1").arg(i))).id;
    // The chat holds 60 new messages plus the 4 demo ones, 64 in all. The newest page holds the 50
    // newest, m10 to m59, in ascending id order.
    MessagePage newest = await(ravi.chat.messages(chat));
    ASSERT_EQ(newest.messages.size(), 50);
    EXPECT_TRUE(newest.hasMore);
    EXPECT_EQ(newest.messages.last().id, sent.last());
    EXPECT_LT(newest.messages.first().id, newest.messages.last().id);
    // Paging before the first id of that page excludes that id and returns the remaining 14: m0 to
    // m9 and the 4 demo messages.
    MessagePage older = await(ravi.chat.messages(chat, newest.messages.first().id));
    EXPECT_EQ(older.messages.size(), 14);  // 10 more of ours and the 4 of the demo
    EXPECT_FALSE(older.hasMore);
    EXPECT_LT(older.messages.last().id, newest.messages.first().id);
}

TEST_F(ChatsTest, SendReplyEditReactStarForward) {
    qint64 chat = directId();
    Message first = await(asha.chat.sendText(chat, "hello"));
    EXPECT_EQ(first.sender, "asha");
    EXPECT_EQ(first.chatId, chat);
    Message reply = await(ravi.chat.sendText(chat, "hi back", first.id));
    ASSERT_TRUE(reply.replyTo.has_value());
    EXPECT_EQ(reply.replyTo->id, first.id);
    EXPECT_EQ(reply.replyTo->text, "hello");

    Message edited = await(asha.chat.edit(first.id, "hello there"));
    EXPECT_TRUE(edited.edited);
    EXPECT_GT(edited.rev, first.rev);
    // Only the sender may edit a message; ravi is refused with 403 on asha's message.
    EXPECT_EQ(statusOf(ravi.chat.edit(first.id, "not mine")), 403);

    Message reacted = await(ravi.chat.react(first.id, "👍"));
    ASSERT_EQ(reacted.reactions.size(), 1);
    EXPECT_TRUE(reacted.reactions[0].mine);
    EXPECT_EQ(reacted.reactions[0].by, QStringList{"ravi"});
    // ravi's reaction adds no new message: asha's newest message is still ravi's reply.
    Message seenByAsha = await(asha.chat.messages(chat)).messages.last();
    EXPECT_EQ(seenByAsha.id, reply.id);
    Message again = await(ravi.chat.react(first.id, "👍"));
    EXPECT_TRUE(again.reactions.isEmpty()) << "the same emoji again takes it back";

    EXPECT_TRUE(await(ravi.chat.star(first.id)));
    ASSERT_EQ(await(ravi.chat.starred()).size(), 1);
    EXPECT_TRUE(await(asha.chat.starred()).isEmpty()) << "stars are per user";
    // A second star on the same message returns false.
    EXPECT_FALSE(await(ravi.chat.star(first.id)));

    // The id 999999 is not a chat asha belongs to, so only the group id is returned as a target.
    QList<qint64> to = await(asha.chat.forward(first.id, {groupId(), 999999}));
    EXPECT_EQ(to, QList<qint64>{groupId()}) << "a chat one is not in is skipped";
    Message fwd = await(ravi.chat.messages(groupId())).messages.last();
    EXPECT_TRUE(fwd.forwarded);
    EXPECT_EQ(fwd.text, "hello there");
}

TEST_F(ChatsTest, DeleteForMeAndForEveryone) {
    qint64 chat = directId();
    Message a = await(asha.chat.sendText(chat, "oops"));
    Message b = await(asha.chat.sendText(chat, "keep for ravi"));
    // Only the sender may delete a message for everyone.
    EXPECT_EQ(statusOf(ravi.chat.deleteMessage(a.id, true)), 403);
    await(asha.chat.deleteMessage(a.id, true));
    // The 4 demo messages sit at indexes 0 to 3, so a, the first message sent here, is at index 4.
    // Deleting for everyone keeps its row with empty text and the deleted flag set.
    Message gone = await(ravi.chat.messages(chat)).messages.at(4);
    EXPECT_EQ(gone.id, a.id);
    EXPECT_TRUE(gone.deleted);
    EXPECT_TRUE(gone.text.isEmpty());

    await(asha.chat.deleteMessage(b.id, false));
    // Deleting b only for asha hides it from her, so her last message is a, while ravi still sees
    // b.
    EXPECT_EQ(await(asha.chat.messages(chat)).messages.last().id, a.id);
    EXPECT_EQ(await(ravi.chat.messages(chat)).messages.last().id, b.id);
}

TEST_F(ChatsTest, FilesAreServedOnlyToMembers) {
    qint64 chat = directId();
    QByteArray bytes(100000, 'x');
    // A leading zero byte and a path-like name check that both the content and the name are kept
    // as given.
    bytes[0] = '\0';
    Message m = await(
        asha.chat.sendFile(chat, bytesFile("../../etc/passwd", bytes), "caption", 0, "document"));
    EXPECT_EQ(m.kind, MessageKind::document);
    EXPECT_EQ(m.mediaName, "../../etc/passwd") << "kept as data";
    EXPECT_EQ(m.mediaSize, bytes.size());
    ASSERT_FALSE(m.mediaUrl.isEmpty());
    EXPECT_EQ(await(ravi.api.bytes(m.mediaUrl)), bytes);

    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    // For a non-member, the file, the message list and sending all answer 404. A request without a
    // cookie gets 401.
    EXPECT_EQ(statusOf(meera->api.bytes(m.mediaUrl)), 404);
    EXPECT_EQ(statusOf(meera->chat.messages(chat)), 404);
    EXPECT_EQ(statusOf(meera->chat.sendText(chat, "let me in")), 404);
    auto noCookie = rawGet(server, m.mediaUrl.toStdString());
    ASSERT_TRUE(noCookie);
    EXPECT_EQ(noCookie->status, 401);

    // The stored file has a random name of its own under the media folder.
    QDir media(server.mediaDir());
    QStringList files = media.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The media folder holds only this upload, stored under a 32-character name of its own rather
    // than the name the client gave.
    EXPECT_EQ(files[0].size(), 32);

    // Deleting for everyone removes the file too.
    await(asha.chat.deleteMessage(m.id, true));
    EXPECT_TRUE(media.entryList(QDir::Files).isEmpty());
    EXPECT_EQ(statusOf(ravi.api.bytes(m.mediaUrl)), 404);
}

TEST_F(ChatsTest, ReadAndDeliveredMarksRespectTheSwitch) {
    qint64 chat = directId();
    Message m = await(asha.chat.sendText(chat, "did you get this?"));
    // deliveredUpTo stays below m.id until ravi's client syncs; the sync from cursor 0 counts as
    // delivery.
    EXPECT_LT(await(asha.chat.chat(chat)).chat.deliveredUpTo, m.id);
    await(ravi.chat.sync(0));  // ravi's device receives it
    EXPECT_EQ(await(asha.chat.chat(chat)).chat.deliveredUpTo, m.id);
    EXPECT_LT(await(asha.chat.chat(chat)).chat.readUpTo, m.id);
    EXPECT_EQ(await(ravi.chat.chat(chat)).chat.unread, 1);
    await(ravi.chat.read(chat, m.id));
    EXPECT_EQ(await(asha.chat.chat(chat)).chat.readUpTo, m.id);
    EXPECT_EQ(await(ravi.chat.chat(chat)).chat.unread, 0);
    QList<ReceiptRow> info = await(asha.chat.info(m.id));
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].read);

    // Turning read_receipts off for ravi zeroes both marks as asha sees them, and clears the read
    // flag in info, even for marks already made.
    OrderedJson off;
    off.add("read_receipts", false);
    await(ravi.chat.updateMe(off));
    Chat c = await(asha.chat.chat(chat)).chat;
    EXPECT_EQ(c.readUpTo, 0);
    EXPECT_EQ(c.deliveredUpTo, 0);
    EXPECT_FALSE(await(asha.chat.info(m.id))[0].read);
}

TEST_F(ChatsTest, PerUserSettingsClearAndLeave) {
    qint64 chat = directId();
    OrderedJson s;
    s.add("muted", true).add("pinned", true);
    await(asha.chat.settings(chat, s));
    Chat mine = await(asha.chat.chat(chat)).chat;
    EXPECT_TRUE(mine.muted);
    EXPECT_TRUE(mine.pinned);
    EXPECT_FALSE(await(ravi.chat.chat(chat)).chat.muted);
    // Pinning moves the chat to the front of asha's list.
    EXPECT_EQ(await(asha.chat.chats()).chats.first().id, chat) << "pinned first";
    OrderedJson bad;
    // Settings values must be booleans; a string answers 400.
    bad.add("muted", "yes");
    EXPECT_EQ(statusOf(asha.chat.settings(chat, bad)), 400);

    await(asha.chat.clear(chat));
    EXPECT_TRUE(await(asha.chat.messages(chat)).messages.isEmpty());
    // Clearing is per user: ravi still sees the 4 demo messages.
    EXPECT_EQ(await(ravi.chat.messages(chat)).messages.size(), 4);

    // Leaving cuts off access with 404 and posts a system message with event "left" and the leaver
    // in "by".
    await(ravi.chat.leave(groupId()));
    EXPECT_EQ(statusOf(ravi.chat.messages(groupId())), 404);
    Message last = await(asha.chat.messages(groupId())).messages.last();
    EXPECT_EQ(last.kind, MessageKind::system);
    EXPECT_EQ(last.systemEvent().value("event").toString(), "left");
    EXPECT_EQ(last.systemEvent().value("by").toString(), "ravi");
}

TEST_F(ChatsTest, GroupsAreRunByTheirAdmins) {
    Chat g = await(asha.chat.newGroup("Book club", {"ravi"}));
    EXPECT_EQ(g.kind, ChatKind::group);
    EXPECT_EQ(g.myRole, "admin");
    Message created = await(ravi.chat.messages(g.id)).messages.first();
    EXPECT_EQ(created.systemEvent().value("event").toString(), "created");
    EXPECT_EQ(created.systemEvent().value("title").toString(), "Book club");

    OrderedJson rename;
    rename.add("title", "Readers");
    // ravi is not an admin, so renaming, adding and removing members are each refused with 403.
    EXPECT_EQ(statusOf(ravi.chat.editGroup(g.id, rename)), 403);
    EXPECT_EQ(statusOf(ravi.chat.addMembers(g.id, {"meera"})), 403);
    EXPECT_EQ(statusOf(ravi.chat.member(g.id, "asha", "remove")), 403);
    await(asha.chat.editGroup(g.id, rename));
    EXPECT_EQ(await(ravi.chat.chat(g.id)).chat.title, "Readers");

    await(asha.chat.addMembers(g.id, {"meera"}));
    Message added = await(ravi.chat.messages(g.id)).messages.last();
    EXPECT_EQ(added.systemEvent().value("event").toString(), "added");
    EXPECT_EQ(added.systemEvent().value("who").toArray().first().toString(), "meera");
    // Adding a user who does not exist answers 404.
    EXPECT_EQ(statusOf(asha.chat.addMembers(g.id, {"nobody-here"})), 404);

    OrderedJson adminsOnly;
    adminsOnly.add("admins_only", true);
    await(asha.chat.editGroup(g.id, adminsOnly));
    // With admins_only set, a member cannot send. Promoting ravi lets him send, and "unadmin"
    // returns him to member.
    EXPECT_EQ(statusOf(ravi.chat.sendText(g.id, "can I?")), 403);
    await(asha.chat.member(g.id, "ravi", "admin"));
    await(ravi.chat.sendText(g.id, "now I can"));
    await(asha.chat.member(g.id, "ravi", "unadmin"));
    EXPECT_EQ(await(ravi.chat.chat(g.id)).chat.myRole, "member");

    await(asha.chat.groupAvatar(g.id, bytesFile("g.png", "\x89PNG....")));
    Chat withPhoto = await(ravi.chat.chat(g.id)).chat;
    ASSERT_FALSE(withPhoto.avatar.isEmpty());
    // The group avatar bytes come back unchanged to a member.
    EXPECT_EQ(await(ravi.api.bytes(withPhoto.avatar)), QByteArray("\x89PNG...."));

    await(asha.chat.member(g.id, "ravi", "remove"));
    EXPECT_EQ(statusOf(ravi.chat.chat(g.id)), 404);
    // After removal, ravi gets 404 for both the chat and its avatar, and a sync from 0 lists the
    // group under left.
    EXPECT_EQ(statusOf(ravi.api.bytes(withPhoto.avatar)), 404);
    SyncResult s = await(ravi.chat.sync(0));
    EXPECT_TRUE(s.left.contains(g.id));
}

TEST_F(ChatsTest, BlockingStopsMessagesBothWays) {
    qint64 chat = directId();
    await(asha.chat.block("ravi", true));
    // A block stops text from both sides and stops a call from the blocked side. asha sees blocked
    // and ravi sees blockedMe.
    EXPECT_EQ(statusOf(asha.chat.sendText(chat, "hi")), 403);
    EXPECT_EQ(statusOf(ravi.chat.sendText(chat, "hi")), 403);
    EXPECT_EQ(statusOf(ravi.chat.startCall(chat, false)), 403);
    EXPECT_TRUE(await(asha.chat.chat(chat)).chat.blocked);
    EXPECT_TRUE(await(ravi.chat.chat(chat)).chat.blockedMe);
    QList<Person> blocked = await(asha.chat.blocked());
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(blocked[0].username, "ravi");
    await(asha.chat.block("ravi", false));
    await(ravi.chat.sendText(chat, "hi again"));
    EXPECT_TRUE(await(asha.chat.blocked()).isEmpty());
}

TEST_F(ChatsTest, SearchReportAndSendOn) {
    await(asha.chat.sendText(directId(), "100% sure about the train"));
    QList<Message> hits = await(ravi.chat.search("100%"));
    ASSERT_EQ(hits.size(), 1);
    // "%" and "_" are matched literally, so "100%" finds the one message and "_" finds none.
    EXPECT_EQ(await(ravi.chat.search("_")).size(), 0) << "LIKE wildcards are literal";
    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    // meera is only in the group, so her single hit for "train" comes from the group and not from
    // the direct chat.
    EXPECT_TRUE(await(meera->chat.search("train")).size() == 1) << "only the group's message";

    await(ravi.chat.report(directId(), "spam", hits[0].id, QString("text"), QString("asha")));
    // meera is refused with 404 when she reports a chat she is not in. sendExternal with the
    // "mail" channel and that address answers 400.
    EXPECT_EQ(statusOf(meera->chat.report(directId(), "spam")), 404);
    EXPECT_EQ(statusOf(ravi.chat.sendExternal(hits[0].id, "mail", "a@b.c")), 400);
}

TEST_F(ChatsTest, TypingShowsToTheOthers) {
    qint64 chat = directId();
    await(ravi.chat.typing(chat));
    SyncResult s = await(asha.chat.sync(0));
    EXPECT_EQ(s.typing.value(chat), QStringList{"ravi"});
    // ravi's typing shows in asha's sync and chat detail, but not in his own sync.
    EXPECT_TRUE(await(ravi.chat.sync(0)).typing.isEmpty()) << "nobody sees their own typing";
    Chat c = await(asha.chat.chat(chat)).chat;
    EXPECT_EQ(c.typing, QStringList{"ravi"});
}

}  // namespace
}  // namespace tovio::test
