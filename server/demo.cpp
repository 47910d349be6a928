/*
 * Fills an empty database with demo content: three users (one with a second sign-in step), a
 * direct chat, a group with messages, and a text status. All of it is written inside one
 * app.locked section. The result reports the password used and the second-step secret. When users
 * already exist, nothing is written and only the stored secret is read back.
 */
#include "demo.h"

#include "accounts.h"
#include "chat_ops.h"
#include "crypto_util.h"
#include "totp.h"

namespace tovio::server {
namespace {

int64_t addMember(App& app, int64_t chatId, int64_t uid, const char* role) {
    // Each membership row gets its own sequence value from app.bump(), like the chats below.
    app.db.run("INSERT INTO members(chat_id, user_id, role, joined_at, seq) VALUES (?,?,?,?,?)",
               chatId, uid, role, nowMs(), app.bump());
    return uid;
}

void say(App& app, int64_t chatId, int64_t from, const char* text) {
    NewMessage m;
    m.chatId = chatId;
    m.senderId = from;
    m.text = text;
    insertMessage(app, m);
}

}  // namespace

DemoInfo seedDemo(App& app, const std::string& password) {
    DemoInfo info;
    info.password = password;
    return app.locked(true, [&] {
        // Any existing user stops seeding. seeded then stays false, and the password is returned
        // as passed in, possibly empty.
        if (app.db.scalar("SELECT COUNT(*) FROM users").value_or(0) > 0) {
            Stmt s(app.db, "SELECT totp_secret FROM users WHERE username='meera'");
            if (s.step())
                info.meeraSecret = s.text(0);
            return info;
        }
        if (info.password.empty())
            info.password = hexEncode(randomBytes(6));
        int logN = app.cfg.scryptLogN;
        int64_t asha = createUser(app.db, "asha", "Asha Rao", info.password, logN);
        int64_t ravi = createUser(app.db, "ravi", "Ravi Kumar", info.password, logN);
        int64_t meera = createUser(app.db, "meera", "Meera Iyer", info.password, logN);
        // The secret is kept in info so the caller can show it. Without it the second sign-in step
        // could not be completed.
        info.meeraSecret = newTotpSecret();
        enableMfa(app.db, meera, info.meeraSecret);
        app.db.run("UPDATE users SET about=? WHERE id=?", "Hiking on weekends", asha);
        app.db.run("UPDATE users SET about=? WHERE id=?", "Coffee first", ravi);

        int64_t now = nowMs();
        app.db.run(
            "INSERT INTO chats(kind, created_by, created_at, direct_key, seq) "
            "VALUES ('direct',?,?,?,?)",
            asha, now, std::to_string(asha) + ":" + std::to_string(ravi), app.bump());
        // lastId is read right after the chat insert, before the member and message inserts
        // replace it.
        int64_t direct = app.db.lastId();
        addMember(app, direct, asha, "member");
        addMember(app, direct, ravi, "member");
        say(app, direct, asha, "Hi Ravi! Are we still on for Saturday?");
        say(app, direct, ravi, "Yes! Meet at the station at 8.");
        say(app, direct, asha, "Great, I'll bring snacks.");
        say(app, direct, ravi, "Perfect. See you there 👋");

        app.db.run(
            "INSERT INTO chats(kind, title, created_by, created_at, seq) "
            "VALUES ('group','Weekend trip',?,?,?)",
            asha, now, app.bump());
        int64_t group = app.db.lastId();
        addMember(app, group, asha, "admin");
        addMember(app, group, ravi, "member");
        addMember(app, group, meera, "member");
        // The group's system message goes in before the chat messages, so it comes first in the
        // history.
        systemMessage(app, group, asha,
                      {{"event", "created"}, {"by", "asha"}, {"title", "Weekend trip"}});
        say(app, group, meera, "Count me in!");
        say(app, group, asha, "Train tickets are booked for all three of us.");

        app.db.run("INSERT INTO statuses(user_id, kind, text, bg, created_at) VALUES (?,?,?,?,?)",
                   ravi, "text", "Packing for the weekend ⛰️", "#7A3CFF", nowMs());
        info.seeded = true;
        return info;
    });
}

}  // namespace tovio::server
