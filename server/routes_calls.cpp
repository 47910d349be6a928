/*
 * Runs one-to-one calls as rows in the calls table that move from ringing to accepted and then to
 * a final state, plus a per-call queue of signalling messages in the signals table. Each route
 * that names a call loads it through requireParty, which hides the call from everyone except its
 * caller and callee. finishCall writes the final state and posts a call event into the chat, so
 * the chat history records how the call ended. The ICE route hands out the configured STUN/TURN
 * servers, or an empty list to a direct loopback client unless the config asks otherwise.
 */
#include "routes_calls.h"

#include "chat_ops.h"
#include "views.h"

namespace tovio::server {
namespace {

// Upper bound, in bytes, on the data of one posted signal.
constexpr size_t kSignalMax = 64 * 1024;

struct CallRow {
    int64_t id = 0;
    int64_t chatId = 0;
    int64_t caller = 0;
    int64_t callee = 0;
    std::string state;
};

// Only the two parties can see a call; to anyone else it does not exist.
CallRow requireParty(App& app, int64_t callId, int64_t uid) {
    Stmt s(app.db, "SELECT chat_id, caller_id, callee_id, state FROM calls WHERE id=?");
    s.args(callId);
    // A caller who is not a party gets the same 404 as a missing id.
    if (!s.step() || (s.i64(1) != uid && s.i64(2) != uid))
        fail(404, "Call not found.");
    return {callId, s.i64(0), s.i64(1), s.i64(2), s.text(3)};
}

// A client on this machine that did not come through a proxy: its peer, if local too, needs no
// STUN or TURN server to be reached.
bool directLoopback(const httplib::Request& req) {
    const std::string& a = req.remote_addr;
    // Matches IPv4 127.x, IPv6 ::1 and IPv4-mapped 127.x; any proxy header marks the request as
    // not direct, since the socket peer would then be the proxy.
    const bool loopback = a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
    return loopback && !req.has_header("X-Forwarded-For") && !req.has_header("Forwarded") &&
           !req.has_header("X-Real-IP");
}

// Only these states accept new signals; a call in any other state has ended.
bool live(const std::string& state) {
    return state == "ringing" || state == "accepted";
}

}  // namespace

void finishCall(App& app, int64_t callId, const std::string& state, const std::string& eventState) {
    Stmt s(app.db, "SELECT chat_id, caller_id, kind, answered_at FROM calls WHERE id=?");
    s.args(callId);
    // An unknown id is ignored without error.
    if (!s.step())
        return;
    int64_t now = nowMs();
    // Duration from the answer: answered at 1000000 ms and ended at 1065500 ms gives 65 s,
    // truncated; a call that was never answered has NULL answered_at and gives 0.
    int64_t secs = s.isNull(3) ? 0 : (now - s.i64(3)) / 1000;
    app.db.run("UPDATE calls SET state=?, ended_at=? WHERE id=?", state, now, callId);
    // "by" is always the caller, whichever party ended the call.
    json event = {{"event", "call"},
                  {"by", usernameOf(app, s.i64(1))},
                  {"kind", s.text(2)},
                  {"state", eventState}};
    if (eventState == "ended")
        event["secs"] = secs;
    systemMessage(app, s.i64(0), s.i64(1), event);
}

void registerCallRoutes(App& app, httplib::Server& http) {
    app.route(http, "POST", "/chat/calls", [&app](Call& call) -> json {
        const json& b = call.body();
        int64_t chatId = needInt(b, "chat_id");
        // An absent kind defaults to audio; anything other than audio or video is refused just
        // below.
        std::string kind = optText(b, "kind", 10).value_or("audio");
        if (kind != "audio" && kind != "video")
            fail(400, "\"kind\" must be audio or video.");
        Member m = requireMember(app, chatId, call.uid);
        if (m.kind == "group")
            fail(400, "Group calls are not available.");
        // A chat with no other member returns 0 here, which is refused.
        int64_t other = otherMember(app, chatId, call.uid);
        if (!other)
            fail(400, "Nobody to call in this chat.");
        if (blockedEither(app, call.uid, other))
            fail(403, "You can't call this person.");
        if (m.kind == "secret" && m.secretState != "active") {
            fail(409, "The secret chat has not been accepted yet.");
        }
        // Either party being in any live call, with anyone and in any chat, blocks a new one.
        if (app.db.scalar("SELECT 1 FROM calls WHERE state IN ('ringing','accepted') AND "
                          "(caller_id IN (?,?) OR callee_id IN (?,?))",
                          call.uid, other, call.uid, other)) {
            fail(409, "A call is already under way.");
        }
        // The caller's device is stored now and the callee's on accept, so each side of the call
        // is tied to one device.
        app.db.run(
            "INSERT INTO calls(chat_id, caller_id, callee_id, kind, state, caller_device, "
            "created_at) VALUES (?,?,?,?,'ringing',?,?)",
            chatId, call.uid, other, kind, call.device, nowMs());
        return {{"call", callJson(app, call.uid, app.db.lastId(), call.device)}};
    });

    app.route(http, "POST", R"(/chat/calls/(\d+)/accept)", [&app](Call& call) -> json {
        CallRow c = requireParty(app, call.id(), call.uid);
        // The caller gets 403 here; only the callee can answer.
        if (c.callee != call.uid)
            fail(403, "Only the person called can accept.");
        if (c.state != "ringing")
            fail(409, "The call is no longer ringing.");
        // answered_at set here is what finishCall later measures the duration from.
        app.db.run("UPDATE calls SET state='accepted', callee_device=?, answered_at=? WHERE id=?",
                   call.device, nowMs(), c.id);
        return {{"call", callJson(app, call.uid, c.id, call.device)}};
    });

    app.route(http, "POST", R"(/chat/calls/(\d+)/decline)", [&app](Call& call) -> json {
        CallRow c = requireParty(app, call.id(), call.uid);
        // Declining a call that has already finished changes nothing and still answers ok.
        if (c.state == "ringing") {
            if (c.callee == call.uid) {
                finishCall(app, c.id, "declined", "declined");
            } else {
                finishCall(app, c.id, "ended", "cancelled");
            }
        } else if (c.state == "accepted") {
            finishCall(app, c.id, "ended", "ended");
        }
        return {{"ok", true}};
    });

    app.route(http, "POST", R"(/chat/calls/(\d+)/end)", [&app](Call& call) -> json {
        CallRow c = requireParty(app, call.id(), call.uid);
        if (c.state == "ringing") {
            // Hanging up before an answer: the caller cancels, the callee declines.
            if (c.caller == call.uid) {
                finishCall(app, c.id, "ended", "cancelled");
            } else {
                finishCall(app, c.id, "declined", "declined");
            }
        } else if (c.state == "accepted") {
            finishCall(app, c.id, "ended", "ended");
        }
        return {{"ok", true}};
    });

    app.route(http, "GET", "/chat/calls/ice", [&app](Call& call) -> json {
        // With iceForLoopback off, a direct loopback client gets no servers at all.
        if (!app.cfg.iceForLoopback && directLoopback(call.req))
            return {{"ice", json::array()}};
        return {{"ice", app.cfg.iceServers}};
    });

    app.route(http, "POST", R"(/chat/calls/(\d+)/signal)", [&app](Call& call) -> json {
        CallRow c = requireParty(app, call.id(), call.uid);
        const json& b = call.body();
        std::string type = needText(b, "type", 32);
        std::string data = needText(b, "data", kSignalMax);
        if (type.empty())
            fail(400, "\"type\" is missing.");
        // Once ended, a call takes no new signals, though reading them stays allowed.
        if (!live(c.state))
            fail(409, "The call has ended.");
        app.db.run(
            "INSERT INTO signals(call_id, sender_id, type, data, created_at) VALUES (?,?,?,?,?)",
            c.id, call.uid, type, data, nowMs());
        // The returned id is the kind of value the other side passes as "after" when polling.
        return {{"ok", true}, {"id", app.db.lastId()}};
    });

    app.route(http, "GET", R"(/chat/calls/(\d+)/signal)", [&app](Call& call) -> json {
        CallRow c = requireParty(app, call.id(), call.uid);
        // "after" is the last signal id the client has seen; 0 reads from the start.
        int64_t after = call.queryInt("after", 0);
        // Each side reads what the other side posted.
        Stmt s(app.db,
               "SELECT id, type, data FROM signals WHERE call_id=? AND id>? AND sender_id<>? "
               "ORDER BY id LIMIT 200");
        // With after=5 this returns the other party's signals from id 6 on, at most 200 per poll,
        // so the client polls again with the largest id it received.
        s.args(c.id, after, call.uid);
        json signals = json::array();
        while (s.step()) {
            signals.push_back({{"id", s.i64(0)}, {"type", s.text(1)}, {"data", s.text(2)}});
        }
        // The call state goes with the signals, so a polling client learns when the call has
        // ended.
        return {{"call", callJson(app, call.uid, c.id, call.device)}, {"signals", signals}};
    });
}

}  // namespace tovio::server
