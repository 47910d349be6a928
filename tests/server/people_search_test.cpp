/*
 * Tests people search on the contacts endpoint, plus some account edge cases: group admin
 * handover, data export and account deletion. Each test runs on the DemoTest fixture, which starts
 * a server and signs in asha and ravi. Most checks go through ChatService calls. Paging uses the
 * raw JSON endpoint through searchPage so the "next" field can be read. Calls are awaited in
 * place, and refusals are read as HTTP statuses or messages through statusOf and errorOf.
 */
#include "server_client.h"

namespace tovio::test {
namespace {

using PeopleSearchTest = DemoTest;

// Collects the "username" of each object in the answer's "items" array, in server order. If
// "items" is missing or not an array, toArray gives an empty array, so the result is an empty
// list.
QStringList usernames(const QJsonObject& answer) {
    QStringList out;
    for (const auto& item : answer.value("items").toArray())
        out << item.toObject().value("username").toString();
    return out;
}

// Returns the whole JSON answer rather than parsed people, so callers can read both "items" and
// the "next" offset. Offset and limit are sent as decimal strings.
QJsonObject searchPage(AppClient& c, const QString& q, int offset, int limit) {
    return await(c.api.get(
        "/api/v1/chat/contacts",
        {{"q", q}, {"offset", QString::number(offset)}, {"limit", QString::number(limit)}}));
}

TEST_F(PeopleSearchTest, ShortAndLongTextsMatchCaseInsensitively) {
    struct Case {
        QString q;
        QStringList expected;
    };
    // Expected lists are compared in order, so the empty query also checks that ravi, asha's chat
    // partner, comes before meera.
    const QList<Case> cases = {
        {"r", {"ravi"}},          // the start of a user name
        {"ME", {"meera"}},        // the start of a name, any case
        {"eer", {"meera"}},       // inside a user name
        {"IYER", {"meera"}},      // inside a name
        {"  rav  ", {"ravi"}},    // space around is ignored
        {"av", {}},               // two letters only match at the start
        {"%", {}},                // pattern characters are plain text
        {"_", {}},                //
        {"\"x", {}},              // a quote cannot break the index query
        {"asha", {}},             // never oneself
        {"", {"ravi", "meera"}},  // everyone, chat partners first
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const Person& p : await(asha.chat.contacts(c.q)))
            found << p.username;
        // Streaming the query into the failure message shows which row of the table failed.
        EXPECT_EQ(found, c.expected) << c.q.toStdString();
    }
}

TEST_F(PeopleSearchTest, PagesFollowEachOtherWithoutGapsOrRepeats) {
    // Five users all match "kiran", giving an odd count that cannot split into full pages of two.
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(server.addUser(QString("kiran%1").arg(i), "a long password 1"));
    // A one-to-one chat with kiran4 puts it first.
    await(asha.chat.direct("kiran4"));

    QStringList all;
    // Starting from the integer 0 rather than null makes the loop run at least once. The loop
    // stops when the server returns a null "next", and the ten-page cap keeps a broken cursor from
    // looping forever.
    QJsonValue next = 0;
    int pages = 0;
    while (!next.isNull() && pages < 10) {
        QJsonObject page = searchPage(asha, "kiran", next.toInt(), 2);
        all += usernames(page);
        next = page.value("next");
        ++pages;
    }
    // With limit 2 this traces as pages [kiran4, kiran1], [kiran2, kiran3] and [kiran5]. So the
    // direct-chat partner leads, the rest follow in name order, and three pages are read.
    EXPECT_EQ(all, QStringList({"kiran4", "kiran1", "kiran2", "kiran3", "kiran5"}));
    EXPECT_EQ(pages, 3);
    // Offset 5 equals the number of matches, so a page just past the end is empty rather than an
    // error.
    EXPECT_TRUE(usernames(searchPage(asha, "kiran", 5, 2)).isEmpty());

    EXPECT_EQ(statusOf(asha.api.get("/api/v1/chat/contacts", {{"limit", "0"}})), 400);
    EXPECT_EQ(statusOf(asha.api.get("/api/v1/chat/contacts", {{"offset", "-1"}})), 400);
    EXPECT_EQ(statusOf(asha.api.get("/api/v1/chat/contacts", {{"limit", "ten"}})), 400);
    // A 101-character query is refused, like a zero limit, a negative offset or a non-numeric
    // limit.
    EXPECT_EQ(statusOf(asha.chat.contacts(QString(101, 'a'))), 400);
}

TEST_F(PeopleSearchTest, RenamedAndDeletedPeopleAreFoundAsTheyAreNow) {
    OrderedJson rename;
    rename.add("name", "Zubin Rao");
    // After the rename, search must use the new name only, and the old "Ravi K" finds nothing.
    await(ravi.chat.updateMe(rename));
    ASSERT_EQ(await(asha.chat.contacts("zubin")).size(), 1);
    EXPECT_TRUE(await(asha.chat.contacts("Ravi K")).isEmpty());

    await(ravi.chat.deleteAccount());
    EXPECT_TRUE(await(asha.chat.contacts("zubin")).isEmpty());
    // Once the account is deleted, neither a name prefix nor the empty query lists ravi.
    EXPECT_TRUE(await(asha.chat.contacts("ra")).isEmpty());
    for (const Person& p : await(asha.chat.contacts("")))
        EXPECT_NE(p.username, "ravi");
}

TEST_F(PeopleSearchTest, TheLastAdminLeavingHandsTheGroupToTheOldestMember) {
    // asha creates the group and is its only admin. ravi joins at creation, and kiran is added
    // afterwards, so ravi is the older member.
    Chat g = await(asha.chat.newGroup("Hikers", {"ravi"}));
    ASSERT_TRUE(server.addUser("kiran", "a long password 1"));
    await(asha.chat.addMembers(g.id, {"kiran"}));
    await(asha.chat.leave(g.id));
    ChatDetail seen = await(ravi.chat.chat(g.id));
    EXPECT_EQ(seen.chat.myRole, "admin") << "ravi joined before kiran";
    for (const Person& p : seen.members) {
        EXPECT_EQ(p.role, p.username == "ravi" ? "admin" : "member") << p.username.toStdString();
    }
    // The new admin's rules hold: a plain member is still refused.
    auto kiran = signedIn("kiran", "a long password 1");
    OrderedJson rename;
    rename.add("title", "Mine now");
    // The exact error text is compared, so changing the server's wording breaks this line. The
    // same edit by ravi must then succeed, because await throws on refusal.
    EXPECT_EQ(errorOf(kiran->chat.editGroup(g.id, rename)), "Only group admins can do that.");
    await(ravi.chat.editGroup(g.id, rename));
}

TEST_F(PeopleSearchTest, ExportHoldsOnlyTheUsersOwnWords) {
    await(asha.chat.sendText(directId(), "asha's own line"));
    await(ravi.chat.sendText(directId(), "ravi's private line"));
    // The last message in the direct chat is ravi's line. ravi stars it before the export, and it
    // must still stay out of asha's export.
    await(ravi.chat.star(await(ravi.chat.messages(directId())).messages.last().id));
    const QJsonObject data = await(asha.chat.exportData());
    const QByteArray text = QJsonDocument(data).toJson();
    EXPECT_TRUE(text.contains("asha's own line"));
    EXPECT_FALSE(text.contains("ravi's private line"));
    // The whole serialized export is searched as text, so no key or value anywhere may contain
    // "password".
    EXPECT_FALSE(text.contains("password"));
    EXPECT_EQ(data.value("profile").toObject().value("username").toString(), "asha");
}

TEST_F(PeopleSearchTest, DeletingAnAccountErasesItsStatusAndKeepsDeliveredMessages) {
    const qint64 direct = directId();
    await(asha.chat.postTextStatus("on leave", "#102030"));
    await(asha.chat.sendText(direct, "kept for ravi"));
    // asha also posts a status, sends a message and blocks meera, so the account has several kinds
    // of data before it is deleted.
    await(asha.chat.block("meera", true));
    await(asha.chat.deleteAccount());

    StatusBoard board = await(ravi.chat.status());
    for (const auto& group : board.others)
        EXPECT_NE(group.person.username, "asha");
    const auto page = await(ravi.chat.messages(direct));
    EXPECT_EQ(page.messages.last().text, "kept for ravi");
    // The same asha client is reused, so its stored session must now be refused with 401.
    EXPECT_EQ(statusOf(asha.chat.me()), 401) << "every session of the account ends";
}

}  // namespace
}  // namespace tovio::test
