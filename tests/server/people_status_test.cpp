/*
 * Tests contacts, profiles, presence, statuses, data export and account deletion as asha, ravi and
 * a separately signed-in meera, on the DemoTest fixture. meera's client passes the second sign-in
 * step with the TOTP secret the server exposes. Most refusals are read as HTTP statuses through
 * statusOf. Several checks depend on the demo world: asha and ravi share a direct chat, all three
 * share the "Weekend trip" group, and ravi has at least one status.
 */
#include "server_client.h"

namespace tovio::test {
namespace {

using PeopleStatusTest = DemoTest;

TEST_F(PeopleStatusTest, ContactsProfilesAndDirectChats) {
    QList<Person> all = await(asha.chat.contacts(""));
    ASSERT_EQ(all.size(), 2);
    // The empty query lists everyone else. ravi comes first because he is asha's direct-chat
    // partner, and the chatted flag marks him.
    EXPECT_EQ(all[0].username, "ravi") << "people one chats with come first";
    EXPECT_TRUE(all[0].chatted);
    EXPECT_FALSE(all[1].chatted);
    QList<Person> found = await(asha.chat.contacts("mee"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, "Meera Iyer");
    // "%" is treated as plain text, so it matches no one instead of acting as a wildcard.
    EXPECT_TRUE(await(asha.chat.contacts("%")).isEmpty());

    UserDetail meera = await(asha.chat.user("meera"));
    EXPECT_EQ(meera.user.username, "meera");
    ASSERT_EQ(meera.commonGroups.size(), 1);
    EXPECT_EQ(meera.commonGroups[0].title, "Weekend trip");
    EXPECT_EQ(statusOf(asha.chat.user("nobody")), 404);
    // A name containing a slash gets 404 like an unknown user, not a routing error.
    EXPECT_EQ(statusOf(asha.chat.user("a/b")), 404);

    Chat direct = await(asha.chat.direct("meera"));
    EXPECT_EQ(direct.other, QString("meera"));
    // Asking for the direct chat again returns the existing chat id.
    EXPECT_EQ(await(asha.chat.direct("meera")).id, direct.id) << "opened, not made twice";
    // A direct chat with oneself is refused with 400.
    EXPECT_EQ(statusOf(asha.chat.direct("asha")), 400);
    EXPECT_TRUE(await(asha.chat.bridges()).isEmpty());
}

TEST_F(PeopleStatusTest, ProfileAndPresenceSwitches) {
    OrderedJson changes;
    changes.add("name", "Asha R").add("about", "Out hiking");
    await(asha.chat.updateMe(changes));
    MeInfo me = await(asha.chat.me());
    EXPECT_EQ(me.profile.name, "Asha R");
    EXPECT_EQ(me.profile.about, "Out hiking");
    EXPECT_TRUE(me.showLastSeen);
    // ravi's direct chat is titled with asha's current display name, so the rename shows there at
    // once.
    EXPECT_EQ(await(ravi.chat.chat(directId())).chat.title, "Asha R");

    Chat seen = await(ravi.chat.chat(directId())).chat;
    // While last seen is shown, ravi sees asha as online and gets a lastSeen time.
    EXPECT_TRUE(seen.online);
    EXPECT_TRUE(seen.lastSeen.has_value());
    OrderedJson hide;
    hide.add("show_last_seen", false);
    await(asha.chat.updateMe(hide));
    Chat hidden = await(ravi.chat.chat(directId())).chat;
    // Turning off show_last_seen hides both the online flag and the time from ravi.
    EXPECT_FALSE(hidden.online);
    EXPECT_FALSE(hidden.lastSeen.has_value());

    OrderedJson bad;
    bad.add("name", 5);
    // A non-string name and a whitespace-only name are both refused with 400.
    EXPECT_EQ(statusOf(asha.chat.updateMe(bad)), 400);
    OrderedJson empty;
    empty.add("name", "   ");
    EXPECT_EQ(statusOf(asha.chat.updateMe(empty)), 400);

    await(asha.chat.setAvatar(UploadFile{"me.jpg", std::nullopt, QByteArray("jpegbytes")}));
    QString avatar = await(ravi.chat.user("asha")).user.avatar;
    ASSERT_FALSE(avatar.isEmpty());
    // The avatar path from ravi's view of asha serves back the exact uploaded bytes.
    EXPECT_EQ(await(ravi.api.bytes(avatar)), QByteArray("jpegbytes"));
}

TEST_F(PeopleStatusTest, StatusIsForOneToOneContactsOnly) {
    StatusBoard board = await(asha.chat.status());
    // asha sees statuses only from ravi, her direct-chat partner. meera, who shares only a group,
    // is absent.
    ASSERT_EQ(board.others.size(), 1);
    EXPECT_EQ(board.others[0].person.username, "ravi");
    // Before any view, ravi's statuses are not all seen. The colour palette is filled, and asha
    // has posted nothing yet.
    EXPECT_FALSE(board.others[0].allSeen);
    EXPECT_FALSE(board.colours.isEmpty());
    EXPECT_TRUE(board.mine.items.isEmpty());

    // Meera shares only a group with ravi: she sees nothing.
    auto meera = std::make_unique<AppClient>(server);
    ASSERT_TRUE(meera->signIn("meera", server.demoPassword(), server.meeraSecret()));
    EXPECT_TRUE(await(meera->chat.status()).others.isEmpty());
    // This takes the id of ravi's first status from asha's board, which relies on ravi having a
    // status in the demo data.
    qint64 ravis = board.others[0].items[0].id;
    // meera gets 404 rather than 403, so a status outside her contacts is treated as if it did not
    // exist.
    EXPECT_EQ(statusOf(meera->chat.viewStatus(ravis)), 404);

    await(asha.chat.viewStatus(ravis));
    EXPECT_TRUE(await(asha.chat.status()).others[0].allSeen);
    QList<Person> viewers = await(ravi.chat.statusViewers(ravis));
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_EQ(viewers[0].username, "asha");
    // One view by asha gives ravi one viewer and a view count of 1. Only the owner may list
    // viewers or delete, so asha gets 403 for both.
    EXPECT_EQ(await(ravi.chat.status()).mine.items[0].views, 1);
    EXPECT_EQ(statusOf(asha.chat.statusViewers(ravis)), 403);
    EXPECT_EQ(statusOf(asha.chat.deleteStatus(ravis)), 403);

    await(asha.chat.postTextStatus("On the trail", "#123ABC"));
    // A background must be a hex colour such as "#123ABC": "red" is refused, and so is blank text.
    EXPECT_EQ(statusOf(asha.chat.postTextStatus("x", "red")), 400);
    EXPECT_EQ(statusOf(asha.chat.postTextStatus("  ", "#123ABC")), 400);
    await(asha.chat.postMediaStatus(UploadFile{"clip.mp4", std::nullopt, QByteArray("mp4")}));
    StatusBoard mine = await(asha.chat.status());
    ASSERT_EQ(mine.mine.items.size(), 2);
    // Items are listed in posting order, so the text status comes first and the mp4 upload,
    // classed as "video", second.
    EXPECT_EQ(mine.mine.items[0].bg, "#123ABC");
    EXPECT_EQ(mine.mine.items[1].kind, "video");
    QString url = mine.mine.items[1].mediaUrl;
    EXPECT_EQ(await(ravi.api.bytes(url)), QByteArray("mp4"));
    // The media address works for ravi but returns 404 to meera, who cannot see asha's statuses.
    EXPECT_EQ(statusOf(meera->api.bytes(url)), 404);

    // Blocking hides statuses both ways.
    await(ravi.chat.block("asha", true));
    // A block in either direction hides statuses: asha's board loses ravi, and ravi can no longer
    // fetch asha's media.
    EXPECT_TRUE(await(asha.chat.status()).others.isEmpty());
    EXPECT_EQ(statusOf(ravi.api.bytes(url)), 404);
    await(ravi.chat.block("asha", false));

    await(asha.chat.deleteStatus(mine.mine.items[1].id));
    // After the status is deleted, its media address returns 404 and one status remains.
    EXPECT_EQ(statusOf(ravi.api.bytes(url)), 404);
    EXPECT_EQ(await(asha.chat.status()).mine.items.size(), 1);
}

TEST_F(PeopleStatusTest, ExportAndDeleteAccount) {
    const qint64 group = groupId();
    await(asha.chat.sendText(directId(), "my words"));
    QJsonObject data = await(asha.chat.exportData());
    EXPECT_EQ(data.value("profile").toObject().value("username").toString(), "asha");
    bool found = false;
    for (const auto& m : data.value("messages").toArray()) {
        found = found || m.toObject().value("text").toString() == "my words";
    }
    EXPECT_TRUE(found);

    // A raw delete-account call with {"confirm": "yes"} is refused with 400.
    EXPECT_EQ(statusOf(asha.api.postJson("/api/v1/chat/me/delete-account", {{"confirm", "yes"}})),
              400);
    await(asha.chat.deleteAccount());
    EXPECT_EQ(statusOf(asha.chat.me()), 401);
    AppClient again(server);
    EXPECT_FALSE(again.signIn("asha", server.demoPassword()));
    // The demo group had three members, so after asha's account is deleted ravi sees two.
    EXPECT_EQ(await(ravi.chat.chat(group)).chat.membersCount, 2);
}

}  // namespace
}  // namespace tovio::test
