#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "utils/json_text.h"
#include "utils/kinds.h"

// The app's value records: what the server's JSON answers become. `fromJson` is forgiving
// (missing keys give empty texts, zeros and false; numbers may come as numeric texts); only a
// container of the wrong kind makes it throw ParseError. Records are values: change them only
// through `copyWith` / `withText`, which return a new record.

namespace tovio {

// A server answer whose shape cannot be read (an object where a list belongs, or the reverse).
class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The conversion rules of every record, also used for answers read field by field.
// Integer: an integer number, or a text holding one; anything else gives 0.
qint64 jsonInt(const QJsonValue& value);
// Text: `jsonText` of utils/json_text.h.
// ISO-8601 time; a date-time without zone is UTC, one without "T" and zone is local time.
// Null, missing and unreadable values give none.
std::optional<QDateTime> jsonTime(const QJsonValue& value);
// A list of objects; null and missing give the empty list. Throws ParseError for any other
// value and for an element that is not an object.
QList<QJsonObject> jsonObjects(const QJsonValue& value);

// The kinds' texts on the wire. Reading gives the default kind (direct, text) for the empty text;
// a text the app does not know reads as direct, other, other.
ChatKind chatKindOf(const QString& text);
MessageKind messageKindOf(const QString& text);
CallState callStateOf(const QString& text);
QString kindText(ChatKind kind);
QString kindText(MessageKind kind);  // "other" for other
QString stateText(CallState state);  // "other" for other

// The short form of a message: a chat's last message, the message replied to.
struct Preview {
    qint64 id = 0;
    QString sender;
    MessageKind kind = MessageKind::text;
    QString text;
    bool deleted = false;
    std::optional<QDateTime> createdAt;
    // Set by the store: plain text where a secret chat keeps sealed text (the server put it
    // there), so it was not end-to-end encrypted.
    bool unsealed = false;

    static Preview fromJson(const QJsonObject& json);
    Preview withText(const QString& newText) const;
};

struct Reaction {
    QString emoji;
    qint64 count = 0;
    bool mine = false;
    QStringList by;

    static Reaction fromJson(const QJsonObject& json);
};

// The secret-chat state of a chat.
struct SecretInfo {
    QString state;
    QString myDevice;  // empty while this user has not accepted
    QString myKey;
    QString peerKey;
    qint64 ttl = 0;  // disappearing-message time in seconds, 0 = off

    static SecretInfo fromJson(const QJsonObject& json);
    bool active() const { return state == QLatin1String("active"); }
};

struct Chat {
    qint64 id = 0;
    ChatKind kind = ChatKind::direct;
    QString title;
    QString avatar;
    QString about;
    QString myRole;
    std::optional<QString> other;  // the other person in a one-to-one or secret chat
    qint64 unread = 0;
    qint64 membersCount = 0;
    bool muted = false;
    bool pinned = false;
    bool archived = false;
    bool online = false;
    bool blocked = false;
    bool blockedMe = false;
    bool adminsOnly = false;
    std::optional<Preview> last;
    std::optional<QDateTime> lastAt;
    std::optional<QDateTime> lastSeen;
    qint64 deliveredUpTo = 0;
    qint64 readUpTo = 0;
    QStringList typing;
    std::optional<SecretInfo> secret;

    static Chat fromJson(const QJsonObject& json);
    bool isSecret() const { return kind == ChatKind::secret; }
    bool isGroup() const { return kind == ChatKind::group; }
    Chat copyWith(std::optional<Preview> newLast = std::nullopt,
                  std::optional<qint64> newUnread = std::nullopt) const;
};

struct Message {
    qint64 id = 0;  // negative for local copies not yet confirmed
    qint64 chatId = 0;
    QString sender;
    MessageKind kind = MessageKind::text;
    QString text;
    QString mediaUrl;
    QString mediaName;
    qint64 mediaSize = 0;
    qint64 duration = 0;
    std::optional<Preview> replyTo;
    bool forwarded = false;
    bool deleted = false;
    bool edited = false;
    bool starred = false;
    std::optional<QDateTime> createdAt;
    QList<Reaction> reactions;
    qint64 rev = 0;
    bool pending = false;              // local copy while a send is in flight
    std::optional<QString> localPath;  // local file of a file being sent
    std::optional<QDateTime> expiresAt;
    bool locked = false;  // secret content this device cannot open
    // Set by the store: plain content in a secret chat, not end-to-end encrypted.
    bool unsealed = false;

    static Message fromJson(const QJsonObject& json);
    bool isSystem() const { return kind == MessageKind::system; }
    // The event of a system message; empty when the text is not a JSON object.
    QJsonObject systemEvent() const;
    Message copyWith(std::optional<QString> newText = std::nullopt,
                     std::optional<QString> newMediaName = std::nullopt,
                     std::optional<Preview> newReplyTo = std::nullopt,
                     std::optional<bool> newStarred = std::nullopt,
                     std::optional<bool> newLocked = std::nullopt) const;
};

// A user as others see them.
struct Person {
    QString username;
    QString name;
    QString about;
    QString avatar;
    bool online = false;
    bool chatted = false;
    std::optional<QDateTime> lastSeen;
    QString role;

    static Person fromJson(const QJsonObject& json);
};

// The signed-in user's own profile.
struct MeInfo {
    Person profile;
    bool showLastSeen = true;
    bool readReceipts = true;
    bool termsAccepted = false;
    QString termsVersion;

    static MeInfo fromJson(const QJsonObject& json);
};

struct CallInfo {
    qint64 id = 0;
    qint64 chatId = 0;
    QString kind;  // "audio" or "video"
    CallState state = CallState::other;
    QString peerName;
    QString peerAvatar;
    bool outgoing = false;
    bool here = true;  // the call is for this device

    static CallInfo fromJson(const QJsonObject& json);
    bool video() const { return kind == QLatin1String("video"); }
    bool live() const { return state == CallState::ringing || state == CallState::accepted; }
};

// An outside service through which a message can be sent on.
struct Bridge {
    QString name;
    QString label;
    QString address;
    bool enabled = false;

    static Bridge fromJson(const QJsonObject& json);
};

struct StatusItem {
    qint64 id = 0;
    QString kind;  // "text" or media
    QString text;
    QString bg;  // "#RRGGBB"
    QString mediaUrl;
    std::optional<QDateTime> createdAt;
    bool seen = false;
    std::optional<qint64> views;

    static StatusItem fromJson(const QJsonObject& json);
};

// One person's status updates.
struct StatusGroup {
    Person person;
    QList<StatusItem> items;
    bool allSeen = false;

    static StatusGroup fromJson(const QJsonObject& json);
};

// The answer of one sync call.
struct SyncResult {
    qint64 cursor = 0;
    QList<Message> messages;
    QList<Chat> chats;   // chats that changed
    QList<qint64> left;  // chats the user no longer belongs to
    QMap<qint64, QStringList> typing;
    QList<CallInfo> calls;

    static SyncResult fromJson(const QJsonObject& json);
};

// A file chosen for sending: bytes in memory win over a local path.
struct UploadFile {
    QString name;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
};

// Outcome of one sign-in step.
struct LoginResult {
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> mfaToken;
};

// Delivery state of one's own message.
enum class Tick { pending, sent, delivered, read };

// The tick of `message`; `chat` is its chat in the store (nullptr when not there).
Tick tickFor(const Message& message, bool mine, const Chat* chat);

}  // namespace tovio
