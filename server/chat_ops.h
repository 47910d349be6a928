#pragma once

#include <cstdint>
#include <string>

#include "app.h"

namespace tovio::server {

// One user's membership row joined with its chat.
struct Member {
    int64_t chatId = 0;
    int64_t userId = 0;
    std::string kind;  // "direct", "group" or "secret"
    std::string role;
    int64_t visibleFrom = 0;
    int64_t delivered = 0;
    int64_t read = 0;
    std::string secretState;
    int64_t secretTtl = 0;
    bool adminsOnly = false;
    int64_t lastMsg = 0;
};

// The caller's current membership, or 404 (a chat one is not in does not exist for them).
Member requireMember(App& app, int64_t chatId, int64_t uid);
void requireAdmin(const Member& m);
// The other participant of a direct or secret chat (0 for groups).
int64_t otherMember(App& app, int64_t chatId, int64_t uid);
bool blockedEither(App& app, int64_t a, int64_t b);
// Refuses a write the member may not make: blocked, admins-only group, inactive secret chat.
void requireCanWrite(App& app, const Member& m);
int64_t userIdByName(App& app, const std::string& username);
int64_t requireUser(App& app, const std::string& username);

struct NewMessage {
    int64_t chatId = 0;
    int64_t senderId = 0;
    std::string kind = "text";
    std::string text;
    int64_t mediaId = 0;
    std::string mediaName;
    int64_t mediaSize = 0;
    int64_t duration = 0;
    int64_t replyTo = 0;
    bool forwarded = false;
    int64_t ttlSeconds = 0;
};

// Stores a message, moves the chat's last message and the sender's own marks.
int64_t insertMessage(App& app, const NewMessage& m);
// A system message: the event as JSON text, sent in the actor's name.
int64_t systemMessage(App& app, int64_t chatId, int64_t by, const json& event);
std::string usernameOf(App& app, int64_t uid);
// Bumps every chat the user belongs to (after a profile change the others should see).
void touchChatsOf(App& app, int64_t uid);
// Ends a secret chat for both people: its messages and files are erased and the chat leaves
// both chat lists (their next sync lists it under "left").
void endSecretChat(App& app, int64_t chatId);

}  // namespace tovio::server
