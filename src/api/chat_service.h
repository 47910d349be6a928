#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "api/api.h"
#include "api/models.h"
#include "utils/ordered_json.h"

namespace tovio {

struct ChatList {
    QList<Chat> chats;
    qint64 cursor = 0;
};

struct ChatDetail {
    Chat chat;
    QList<Person> members;
};

struct MessagePage {
    QList<Message> messages;
    bool hasMore = false;
};

struct CommonGroup {
    qint64 id = 0;
    QString title;
};

struct UserDetail {
    Person user;
    QList<CommonGroup> commonGroups;
};

// One entry of a call's signal queue.
struct CallSignal {
    qint64 id = 0;
    QString type;
    QString data;
};

struct CallPoll {
    CallInfo call;
    QList<CallSignal> signalList;
};

struct StatusBoard {
    StatusGroup mine;
    QList<StatusGroup> others;
    QStringList colours;  // offered for text updates
};

struct ReceiptRow {
    Person person;
    bool delivered = false;
    bool read = false;
};

// Every operation of the chat server's REST interface by name. Failures are not caught here:
// ApiException, NetworkError and ParseError reach the caller. Operations whose answer nobody
// reads return the raw answer object.
class ChatService {
  public:
    explicit ChatService(Api& api) : api_(api) {}

    Api& api() { return api_; }

    // Conversations and messages
    QCoro::Task<SyncResult> sync(qint64 cursor);
    QCoro::Task<ChatList> chats();
    QCoro::Task<ChatDetail> chat(qint64 id);
    QCoro::Task<MessagePage> messages(qint64 chatId, qint64 before = 0);
    QCoro::Task<Message> sendText(qint64 chatId, QString text,
                                  std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<Message> sendFile(qint64 chatId, UploadFile file, QString text = {},
                                  qint64 duration = 0, QString kind = QStringLiteral("document"),
                                  std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<QJsonObject> read(qint64 chatId, qint64 upTo);
    QCoro::Task<QJsonObject> typing(qint64 chatId);
    // Keys used: "muted", "pinned", "archived".
    QCoro::Task<QJsonObject> settings(qint64 chatId, OrderedJson changes);
    QCoro::Task<QJsonObject> clear(qint64 chatId);
    QCoro::Task<QJsonObject> leave(qint64 chatId);
    // Keys used: "title", "admins_only".
    QCoro::Task<QJsonObject> editGroup(qint64 chatId, OrderedJson changes);
    QCoro::Task<QJsonObject> groupAvatar(qint64 chatId, UploadFile file);
    QCoro::Task<QJsonObject> addMembers(qint64 chatId, QStringList usernames);
    // action: "admin", "unadmin" or "remove".
    QCoro::Task<QJsonObject> member(qint64 chatId, QString username, QString action);
    QCoro::Task<Message> edit(qint64 messageId, QString text);
    // Deletes for everyone or only for oneself.
    QCoro::Task<QJsonObject> deleteMessage(qint64 messageId, bool everyone);
    QCoro::Task<Message> react(qint64 messageId, QString emoji);
    // Toggles the star; returns the new state.
    QCoro::Task<bool> star(qint64 messageId);
    // Returns the chats the message was sent to.
    QCoro::Task<QList<qint64>> forward(qint64 messageId, QList<qint64> chatIds);
    QCoro::Task<QList<ReceiptRow>> info(qint64 messageId);
    QCoro::Task<QJsonObject> sendExternal(qint64 messageId, QString provider, QString address);
    QCoro::Task<QJsonObject> report(qint64 chatId, QString reason,
                                    std::optional<qint64> messageId = std::nullopt,
                                    std::optional<QString> text = std::nullopt,
                                    std::optional<QString> user = std::nullopt);
    QCoro::Task<QList<Message>> search(QString q);
    QCoro::Task<QList<Message>> starred();

    // Secret chats
    QCoro::Task<QJsonObject> registerKey(QString deviceId, QString publicKey, QString label);
    QCoro::Task<Chat> startSecret(QString user);
    QCoro::Task<Chat> acceptSecret(qint64 chatId);
    QCoro::Task<QJsonObject> endSecret(qint64 chatId);
    QCoro::Task<Chat> secretTimer(qint64 chatId, qint64 seconds);

    // Calls
    QCoro::Task<CallInfo> startCall(qint64 chatId, bool video);
    QCoro::Task<CallInfo> acceptCall(qint64 callId);
    QCoro::Task<QJsonObject> declineCall(qint64 callId);
    QCoro::Task<QJsonObject> endCall(qint64 callId);
    // ICE server descriptions, passed unchanged to the media engine.
    QCoro::Task<QList<QJsonObject>> iceServers();
    QCoro::Task<QJsonObject> callSignal(qint64 callId, QString type, QString data);
    QCoro::Task<CallPoll> callSignals(qint64 callId, qint64 after);

    // Status updates
    QCoro::Task<StatusBoard> status();
    QCoro::Task<QJsonObject> postTextStatus(QString text, QString bg);
    QCoro::Task<QJsonObject> postMediaStatus(UploadFile file);
    QCoro::Task<QJsonObject> viewStatus(qint64 id);
    QCoro::Task<QList<Person>> statusViewers(qint64 id);
    QCoro::Task<QJsonObject> deleteStatus(qint64 id);

    // People
    QCoro::Task<QList<Person>> contacts(QString q);
    QCoro::Task<UserDetail> user(QString username);
    QCoro::Task<Chat> direct(QString user);
    QCoro::Task<Chat> newGroup(QString title, QStringList members);
    QCoro::Task<QJsonObject> block(QString user, bool blocked);
    QCoro::Task<QList<Person>> blocked();
    QCoro::Task<QList<Bridge>> bridges();

    // The signed-in user
    QCoro::Task<MeInfo> me();
    // Keys used: "name", "about", "show_last_seen", "read_receipts".
    QCoro::Task<QJsonObject> updateMe(OrderedJson changes);
    QCoro::Task<QJsonObject> setAvatar(UploadFile file);
    QCoro::Task<QJsonObject> acceptTerms(QString version);
    QCoro::Task<QJsonObject> exportData();
    QCoro::Task<QJsonObject> deleteAccount();

  private:
    Api& api_;
};

}  // namespace tovio
