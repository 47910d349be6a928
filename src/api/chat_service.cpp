/*
 * Wraps each chat-server endpoint as a coroutine on the shared Api: it builds the path under the
 * chat base and either a query or a JSON or multipart body, awaits the request, and turns the
 * answer object into model records. The parsing helpers throw ParseError when a required object or
 * number is missing or malformed; arrayAt reads an absent or null list as empty. Methods that use
 * nothing from the answer return the Api task directly, without a frame of their own. The others
 * start the request in one statement and co_await it in the next. ApiException and NetworkError
 * from Api are never caught here, so they reach the caller unchanged.
 */
#include "api/chat_service.h"

#include <QJsonArray>
#include <QUrl>
#include <cmath>

namespace tovio {

namespace {

using L1 = QLatin1String;

// Every path starts with this base, and Api then prefixes the origin. For example, chatPath(7,
// "/read") gives "/api/v1/chat/chats/7/read".
const QString kBase = QStringLiteral("/api/v1/chat");

// The id is written in decimal, so it needs no encoding. `tail` is appended as is and must be
// empty or begin with '/'. The default empty tail names the chat itself, as in chatPath(42) giving
// "/api/v1/chat/chats/42".
QString chatPath(qint64 id, const char* tail = "") {
    return kBase + QLatin1String("/chats/") + QString::number(id) + QLatin1String(tail);
}

// Same shape as chatPath for one message. Here `tail` has no default, so every message request
// names its action.
QString messagePath(qint64 id, const char* tail) {
    return kBase + QLatin1String("/messages/") + QString::number(id) + QLatin1String(tail);
}

QString callPath(qint64 id, const char* tail) {
    return kBase + QLatin1String("/calls/") + QString::number(id) + QLatin1String(tail);
}

QString statusPath(qint64 id, const char* tail) {
    return kBase + QLatin1String("/status/") + QString::number(id) + QLatin1String(tail);
}

// One path segment: blanks, slashes and everything else outside the unreserved set encoded.
QString segment(const QString& text) {
    // With no exclusions, only letters, digits and -._~ stay as they are. For example, "a b/c"
    // becomes "a%20b%2Fc", so a slash in a name stays inside one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The object under `key`; an answer without it cannot be used.
QJsonObject objectAt(const QJsonObject& answer, L1 key) {
    const QJsonValue value = answer.value(key);
    // A missing, null or non-object value fails the same way, so a caller never gets an empty
    // object in place of a required one.
    if (!value.isObject()) {
        throw ParseError(std::string("the answer has no \"") + key.data() + "\" object");
    }
    return value.toObject();
}

template <typename Record>
QList<Record> recordsAt(const QJsonObject& answer, L1 key) {
    QList<Record> out;
    for (const QJsonObject& object : jsonObjects(answer.value(key))) {
        out.append(Record::fromJson(object));
    }
    return out;
}

// A JSON number truncated towards zero; anything else fails.
qint64 truncated(const QJsonValue& value, const char* what) {
    // QJsonValue reports every JSON number as a double, integral or not, so a numeric string such
    // as "5" fails here.
    if (!value.isDouble()) {
        throw ParseError(std::string("\"") + what + "\" is not a number");
    }
    // toInteger returns the default unless the value is an exact integer in range, so the qint64
    // minimum serves as the marker. For example, 12 returns 12 here, while 3.7 falls through, is
    // truncated to 3.0 and returns 3; likewise -3.7 gives -3.
    const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
    if (whole != std::numeric_limits<qint64>::min()) {
        return whole;
    }
    const double number = std::trunc(value.toDouble());
    // 9.2e18 lies just under 2^63 (about 9.223e18), so the cast below cannot overflow. Infinity,
    // NaN, 1e19 and an exact qint64 minimum (which also falls through) all throw.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
        throw ParseError(std::string("\"") + what + "\" is out of range");
    }
    return static_cast<qint64>(number);
}

// A list present in the answer must be a list.
QJsonArray arrayAt(const QJsonObject& answer, L1 key) {
    const QJsonValue value = answer.value(key);
    // Absent and null both mean an empty list, but any other non-array value is an error rather
    // than being ignored.
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isArray()) {
        throw ParseError(std::string("\"") + key.data() + "\" is not a list");
    }
    return value.toArray();
}

// Keeps the order and any duplicates of `texts`.
QJsonArray textArray(const QStringList& texts) {
    QJsonArray out;
    for (const QString& text : texts) {
        out.append(text);
    }
    return out;
}

// Uploads that carry only a file send no text fields.
TextPairs fileFields() {
    return {};
}

// Every upload here sends one file under the form field "file". Api::upload skips a file that has
// neither bytes nor a path, so such a request carries no file part.
FileParts filePart(UploadFile file) {
    return {{QLatin1String("file"), std::move(file)}};
}

}  // namespace

// Each request below is started in its own statement before it is awaited: g++ 12 rejects a
// braced list inside a co_await expression ("array used as initializer").

// Conversations and messages

QCoro::Task<SyncResult> ChatService::sync(qint64 cursor) {
    // The cursor is always sent. _uri drops only empty values and a number is never empty, so a
    // cursor of 0 still goes out as "cursor=0".
    auto request = api_.get(kBase + L1("/sync"),
                            TextPairs{{QLatin1String("cursor"), QString::number(cursor)}});
    const QJsonObject answer = co_await std::move(request);
    co_return SyncResult::fromJson(answer);
}

QCoro::Task<ChatList> ChatService::chats() {
    auto request = api_.get(kBase + L1("/chats"));
    const QJsonObject answer = co_await std::move(request);
    ChatList list;
    list.chats = recordsAt<Chat>(answer, L1("items"));
    const QJsonValue cursor = answer.value(L1("cursor"));
    // An absent or null cursor means 0; any other non-number throws. For example, 12.9 becomes 12.
    list.cursor = cursor.isUndefined() || cursor.isNull() ? 0 : truncated(cursor, "cursor");
    co_return list;
}

QCoro::Task<ChatDetail> ChatService::chat(qint64 id) {
    auto request = api_.get(chatPath(id));
    const QJsonObject answer = co_await std::move(request);
    // The chat object is required. The member list is parsed into Person records in the server's
    // order.
    co_return ChatDetail{Chat::fromJson(objectAt(answer, L1("chat"))),
                         recordsAt<Person>(answer, L1("members"))};
}

QCoro::Task<MessagePage> ChatService::messages(qint64 chatId, qint64 before) {
    // `before` is always sent as a query value, so a value of 0 still goes out as "before=0".
    auto request = api_.get(chatPath(chatId, "/messages"),
                            TextPairs{{QLatin1String("before"), QString::number(before)}});
    const QJsonObject answer = co_await std::move(request);
    // A missing or non-boolean has_more reads as false, which ends paging.
    co_return MessagePage{recordsAt<Message>(answer, L1("items")),
                          answer.value(L1("has_more")).toBool(false)};
}

QCoro::Task<Message> ChatService::sendText(qint64 chatId, QString text,
                                           std::optional<qint64> replyTo) {
    // reply_to is added after the text, and only when the message is a reply.
    OrderedJson body{{QLatin1String("text"), text}};
    if (replyTo) {
        body.add(QLatin1String("reply_to"), *replyTo);
    }
    auto request = api_.postJson(chatPath(chatId, "/messages"), body);
    const QJsonObject answer = co_await std::move(request);
    co_return Message::fromJson(objectAt(answer, L1("message")));
}

QCoro::Task<Message> ChatService::sendFile(qint64 chatId, UploadFile file, QString text,
                                           qint64 duration, QString kind,
                                           std::optional<qint64> replyTo) {
    // All three fields are sent even when empty, because Api::upload, unlike _uri for queries,
    // drops no empty text field.
    TextPairs fields{{QLatin1String("kind"), kind},
                     {QLatin1String("text"), text},
                     {QLatin1String("duration"), QString::number(duration)}};
    if (replyTo) {
        fields.append({QLatin1String("reply_to"), QString::number(*replyTo)});
    }
    auto request = api_.upload(chatPath(chatId, "/messages"), fields, filePart(std::move(file)));
    const QJsonObject answer = co_await std::move(request);
    co_return Message::fromJson(objectAt(answer, L1("message")));
}

QCoro::Task<QJsonObject> ChatService::read(qint64 chatId, qint64 upTo) {
    // Actions like this one use nothing from the answer and hand Api's task straight back. The
    // mark is sent as the JSON number up_to.
    return api_.postJson(chatPath(chatId, "/read"), {{QLatin1String("up_to"), upTo}});
}

QCoro::Task<QJsonObject> ChatService::typing(qint64 chatId) {
    // Posts an empty OrderedJson because this action takes no parameters.
    return api_.postJson(chatPath(chatId, "/typing"), {});
}

QCoro::Task<QJsonObject> ChatService::settings(qint64 chatId, OrderedJson changes) {
    return api_.postJson(chatPath(chatId, "/settings"), changes);
}

QCoro::Task<QJsonObject> ChatService::clear(qint64 chatId) {
    return api_.postJson(chatPath(chatId, "/clear"), {});
}

QCoro::Task<QJsonObject> ChatService::leave(qint64 chatId) {
    return api_.postJson(chatPath(chatId, "/leave"), {});
}

QCoro::Task<QJsonObject> ChatService::editGroup(qint64 chatId, OrderedJson changes) {
    return api_.postJson(chatPath(chatId, "/group"), changes);
}

QCoro::Task<QJsonObject> ChatService::groupAvatar(qint64 chatId, UploadFile file) {
    return api_.upload(chatPath(chatId, "/group/avatar"), fileFields(), filePart(std::move(file)));
}

QCoro::Task<QJsonObject> ChatService::addMembers(qint64 chatId, QStringList usernames) {
    return api_.postJson(chatPath(chatId, "/members"),
                         {{QLatin1String("add"), textArray(usernames)}});
}

QCoro::Task<QJsonObject> ChatService::member(qint64 chatId, QString username, QString action) {
    // Username and action are encoded as separate segments. For example, ("ann lee", "remove")
    // gives ".../members/ann%20lee/remove".
    return api_.postJson(
        chatPath(chatId, "/members/") + segment(username) + QLatin1Char('/') + segment(action), {});
}

QCoro::Task<Message> ChatService::edit(qint64 messageId, QString text) {
    auto request = api_.postJson(messagePath(messageId, "/edit"), {{QLatin1String("text"), text}});
    const QJsonObject answer = co_await std::move(request);
    co_return Message::fromJson(objectAt(answer, L1("message")));
}

QCoro::Task<QJsonObject> ChatService::deleteMessage(qint64 messageId, bool everyone) {
    // The scope is the text "everyone" or "me", chosen by the flag.
    return api_.postJson(
        messagePath(messageId, "/delete"),
        {{QLatin1String("scope"), everyone ? QLatin1String("everyone") : QLatin1String("me")}});
}

QCoro::Task<Message> ChatService::react(qint64 messageId, QString emoji) {
    auto request =
        api_.postJson(messagePath(messageId, "/react"), {{QLatin1String("emoji"), emoji}});
    const QJsonObject answer = co_await std::move(request);
    co_return Message::fromJson(objectAt(answer, L1("message")));
}

QCoro::Task<bool> ChatService::star(qint64 messageId) {
    auto request = api_.postJson(messagePath(messageId, "/star"), {});
    const QJsonObject answer = co_await std::move(request);
    // A missing or non-boolean "starred" reads as false.
    co_return answer.value(L1("starred")).toBool(false);
}

QCoro::Task<QList<qint64>> ChatService::forward(qint64 messageId, QList<qint64> chatIds) {
    // The chat ids go out as JSON numbers in the caller's order.
    QJsonArray ids;
    for (const qint64 id : chatIds) {
        ids.append(id);
    }
    auto request =
        api_.postJson(messagePath(messageId, "/forward"), {{QLatin1String("chats"), ids}});
    const QJsonObject answer = co_await std::move(request);
    QList<qint64> sentTo;
    // An absent sent_to gives an empty list. Each entry must be a number; fractions are truncated,
    // as in truncated.
    for (const QJsonValue& id : arrayAt(answer, L1("sent_to"))) {
        sentTo.append(truncated(id, "sent_to"));
    }
    co_return sentTo;
}

QCoro::Task<QList<ReceiptRow>> ChatService::info(qint64 messageId) {
    auto request = api_.get(messagePath(messageId, "/info"));
    const QJsonObject answer = co_await std::move(request);
    QList<ReceiptRow> rows;
    for (const QJsonObject& item : jsonObjects(answer.value(L1("items")))) {
        // Each item is read both as a Person and for its two receipt flags; a missing flag reads
        // as false.
        rows.append(ReceiptRow{Person::fromJson(item), item.value(L1("delivered")).toBool(false),
                               item.value(L1("read")).toBool(false)});
    }
    co_return rows;
}

QCoro::Task<QJsonObject> ChatService::sendExternal(qint64 messageId, QString provider,
                                                   QString address) {
    return api_.postJson(
        messagePath(messageId, "/send-external"),
        {{QLatin1String("provider"), provider}, {QLatin1String("address"), address}});
}

QCoro::Task<QJsonObject> ChatService::report(qint64 chatId, QString reason,
                                             std::optional<qint64> messageId,
                                             std::optional<QString> text,
                                             std::optional<QString> user) {
    // Keys are added in a fixed order, and only the optional ones that are set are included.
    // chat_id and reason are always present.
    OrderedJson body;
    if (user) {
        body.add(QLatin1String("user"), *user);
    }
    body.add(QLatin1String("chat_id"), chatId);
    if (messageId) {
        body.add(QLatin1String("message_id"), *messageId);
    }
    body.add(QLatin1String("reason"), reason);
    if (text) {
        body.add(QLatin1String("text"), *text);
    }
    return api_.postJson(kBase + L1("/report"), body);
}

QCoro::Task<QList<Message>> ChatService::search(QString q) {
    auto request = api_.get(kBase + L1("/search"), TextPairs{{QLatin1String("q"), q}});
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Message>(answer, L1("items"));
}

QCoro::Task<QList<Message>> ChatService::starred() {
    auto request = api_.get(kBase + L1("/starred"));
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Message>(answer, L1("items"));
}

// Secret chats

QCoro::Task<QJsonObject> ChatService::registerKey(QString deviceId, QString publicKey,
                                                  QString label) {
    // Registers this device's public key under the given device id and label.
    return api_.postJson(kBase + L1("/keys"), {{QLatin1String("device_id"), deviceId},
                                               {QLatin1String("public_key"), publicKey},
                                               {QLatin1String("label"), label}});
}

QCoro::Task<Chat> ChatService::startSecret(QString user) {
    auto request = api_.postJson(kBase + L1("/secret"), {{QLatin1String("user"), user}});
    const QJsonObject answer = co_await std::move(request);
    co_return Chat::fromJson(objectAt(answer, L1("chat")));
}

QCoro::Task<Chat> ChatService::acceptSecret(qint64 chatId) {
    auto request = api_.postJson(chatPath(chatId, "/secret/accept"), {});
    const QJsonObject answer = co_await std::move(request);
    co_return Chat::fromJson(objectAt(answer, L1("chat")));
}

QCoro::Task<QJsonObject> ChatService::endSecret(qint64 chatId) {
    return api_.postJson(chatPath(chatId, "/secret/end"), {});
}

QCoro::Task<Chat> ChatService::secretTimer(qint64 chatId, qint64 seconds) {
    auto request =
        api_.postJson(chatPath(chatId, "/secret/timer"), {{QLatin1String("seconds"), seconds}});
    const QJsonObject answer = co_await std::move(request);
    co_return Chat::fromJson(objectAt(answer, L1("chat")));
}

// Calls

QCoro::Task<CallInfo> ChatService::startCall(qint64 chatId, bool video) {
    // kind is "video" or "audio", chosen by the flag.
    auto request = api_.postJson(
        kBase + L1("/calls"),
        {{QLatin1String("chat_id"), chatId},
         {QLatin1String("kind"), video ? QLatin1String("video") : QLatin1String("audio")}});
    const QJsonObject answer = co_await std::move(request);
    co_return CallInfo::fromJson(objectAt(answer, L1("call")));
}

QCoro::Task<CallInfo> ChatService::acceptCall(qint64 callId) {
    auto request = api_.postJson(callPath(callId, "/accept"), {});
    const QJsonObject answer = co_await std::move(request);
    co_return CallInfo::fromJson(objectAt(answer, L1("call")));
}

QCoro::Task<QJsonObject> ChatService::declineCall(qint64 callId) {
    return api_.postJson(callPath(callId, "/decline"), {});
}

QCoro::Task<QJsonObject> ChatService::endCall(qint64 callId) {
    return api_.postJson(callPath(callId, "/end"), {});
}

QCoro::Task<QList<QJsonObject>> ChatService::iceServers() {
    auto request = api_.get(kBase + L1("/calls/ice"));
    const QJsonObject answer = co_await std::move(request);
    // The ICE entries are returned as raw objects, without conversion.
    co_return jsonObjects(answer.value(L1("ice")));
}

QCoro::Task<QJsonObject> ChatService::callSignal(qint64 callId, QString type, QString data) {
    return api_.postJson(callPath(callId, "/signal"),
                         {{QLatin1String("type"), type}, {QLatin1String("data"), data}});
}

QCoro::Task<CallPoll> ChatService::callSignals(qint64 callId, qint64 after) {
    auto request = api_.get(callPath(callId, "/signal"),
                            TextPairs{{QLatin1String("after"), QString::number(after)}});
    const QJsonObject answer = co_await std::move(request);
    CallPoll poll;
    // The call object is required in every poll answer. Each signal's id must be a number, while
    // type and data go through jsonText.
    poll.call = CallInfo::fromJson(objectAt(answer, L1("call")));
    for (const QJsonObject& item : jsonObjects(answer.value(L1("signals")))) {
        poll.signalList.append(CallSignal{truncated(item.value(L1("id")), "id"),
                                          jsonText(item.value(L1("type"))),
                                          jsonText(item.value(L1("data")))});
    }
    co_return poll;
}

// Status updates

QCoro::Task<StatusBoard> ChatService::status() {
    auto request = api_.get(kBase + L1("/status"));
    const QJsonObject answer = co_await std::move(request);
    StatusBoard board;
    // `mine` is required and `others` is a list of records. An absent or null colours list gives
    // no colours, and each colour is read through jsonText.
    board.mine = StatusGroup::fromJson(objectAt(answer, L1("mine")));
    board.others = recordsAt<StatusGroup>(answer, L1("others"));
    for (const QJsonValue& colour : arrayAt(answer, L1("colours"))) {
        board.colours.append(jsonText(colour));
    }
    co_return board;
}

QCoro::Task<QJsonObject> ChatService::postTextStatus(QString text, QString bg) {
    return api_.postJson(kBase + L1("/status"),
                         {{QLatin1String("text"), text}, {QLatin1String("bg"), bg}});
}

QCoro::Task<QJsonObject> ChatService::postMediaStatus(UploadFile file) {
    // Sends an empty "text" field along with the file; upload keeps empty fields.
    return api_.upload(kBase + L1("/status"), {{QLatin1String("text"), QString()}},
                       filePart(std::move(file)));
}

QCoro::Task<QJsonObject> ChatService::viewStatus(qint64 id) {
    return api_.postJson(statusPath(id, "/view"), {});
}

QCoro::Task<QList<Person>> ChatService::statusViewers(qint64 id) {
    auto request = api_.get(statusPath(id, "/viewers"));
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Person>(answer, L1("items"));
}

QCoro::Task<QJsonObject> ChatService::deleteStatus(qint64 id) {
    return api_.postJson(statusPath(id, "/delete"), {});
}

// People

QCoro::Task<QList<Person>> ChatService::contacts(QString q) {
    auto request = api_.get(kBase + L1("/contacts"), TextPairs{{QLatin1String("q"), q}});
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Person>(answer, L1("items"));
}

QCoro::Task<UserDetail> ChatService::user(QString username) {
    // The username is encoded as one segment, so a blank or slash in it cannot change the path.
    auto request = api_.get(kBase + L1("/users/") + segment(username));
    const QJsonObject answer = co_await std::move(request);
    UserDetail detail;
    detail.user = Person::fromJson(objectAt(answer, L1("user")));
    for (const QJsonObject& group : jsonObjects(answer.value(L1("common_groups")))) {
        // Each common group needs a numeric id; its title is read through jsonText.
        detail.commonGroups.append(CommonGroup{truncated(group.value(L1("id")), "id"),
                                               jsonText(group.value(L1("title")))});
    }
    co_return detail;
}

QCoro::Task<Chat> ChatService::direct(QString user) {
    auto request = api_.postJson(kBase + L1("/direct"), {{QLatin1String("user"), user}});
    const QJsonObject answer = co_await std::move(request);
    co_return Chat::fromJson(objectAt(answer, L1("chat")));
}

QCoro::Task<Chat> ChatService::newGroup(QString title, QStringList members) {
    auto request = api_.postJson(
        kBase + L1("/groups"),
        {{QLatin1String("title"), title}, {QLatin1String("members"), textArray(members)}});
    const QJsonObject answer = co_await std::move(request);
    co_return Chat::fromJson(objectAt(answer, L1("chat")));
}

QCoro::Task<QJsonObject> ChatService::block(QString user, bool blocked) {
    return api_.postJson(kBase + L1("/block"),
                         {{QLatin1String("user"), user}, {QLatin1String("blocked"), blocked}});
}

QCoro::Task<QList<Person>> ChatService::blocked() {
    auto request = api_.get(kBase + L1("/blocked"));
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Person>(answer, L1("items"));
}

QCoro::Task<QList<Bridge>> ChatService::bridges() {
    auto request = api_.get(kBase + L1("/bridges"));
    const QJsonObject answer = co_await std::move(request);
    co_return recordsAt<Bridge>(answer, L1("bridges"));
}

// The signed-in user

QCoro::Task<MeInfo> ChatService::me() {
    auto request = api_.get(kBase + L1("/me"));
    const QJsonObject answer = co_await std::move(request);
    co_return MeInfo::fromJson(answer);
}

QCoro::Task<QJsonObject> ChatService::updateMe(OrderedJson changes) {
    return api_.postJson(kBase + L1("/me"), changes);
}

QCoro::Task<QJsonObject> ChatService::setAvatar(UploadFile file) {
    return api_.upload(kBase + L1("/me/avatar"), fileFields(), filePart(std::move(file)));
}

QCoro::Task<QJsonObject> ChatService::acceptTerms(QString version) {
    return api_.postJson(kBase + L1("/me/accept-terms"), {{QLatin1String("version"), version}});
}

QCoro::Task<QJsonObject> ChatService::exportData() {
    return api_.get(kBase + L1("/me/export"));
}

QCoro::Task<QJsonObject> ChatService::deleteAccount() {
    // The server is sent the fixed confirmation text rather than anything the user typed.
    return api_.postJson(kBase + L1("/me/delete-account"),
                         {{QLatin1String("confirm"), QLatin1String("DELETE")}});
}

}  // namespace tovio
