#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "api/models.h"

namespace tovio {

class ChatService;
class LocalCache;
class SecretKeys;

// The signed-in user's live picture of their conversations: the chat list, the loaded messages
// of opened chats, who is typing and the calls that concern the user. It polls the server's
// sync call every three seconds and is the only place where that picture changes; `changed()`
// fires after every change (and only then: a sync pass that brings nothing stays silent) so
// screens can rebuild. Sending (with local copies) and the opening of secret-chat content happen
// here too.
class ChatStore : public QObject {
    Q_OBJECT

  public:
    // Called when the server answers 401 (the owner ends the session).
    using ExpiredFn = std::function<QCoro::Task<>()>;
    // Loads this device's secret-chat keys, creating them on first use.
    using KeyLoader = std::function<QCoro::Task<std::shared_ptr<SecretKeys>>()>;

    // The kind of device sent with the key registration.
    static constexpr const char* kDeviceLabel = "Windows";
    // Text of a preview or quote that cannot be opened on this device.
    static constexpr const char* kLockedPreview = "🔒";
    static constexpr int kSyncIntervalMs = 3000;
    static constexpr int kSecretFileCacheSize = 30;

    ChatStore(ChatService& service, QString me, ExpiredFn onExpired, KeyLoader loadKeys,
              QObject* parent = nullptr);
    ~ChatStore() override;

    // --- The picture -------------------------------------------------------------------------
    const QString& me() const { return me_; }
    const QList<Chat>& chats() const { return chats_; }
    // The loaded messages of a chat, or null when the chat has none loaded in this run.
    const QList<Message>* messages(qint64 chatId) const;
    // Whether older messages exist on the server; none when unknown.
    std::optional<bool> hasMore(qint64 chatId) const;
    const QMap<qint64, QStringList>& typing() const { return typing_; }
    const QList<CallInfo>& calls() const { return calls_; }
    qint64 cursor() const { return cursor_; }
    bool loaded() const { return loaded_; }
    const std::optional<QString>& error() const { return error_; }
    std::optional<qint64> openChatId() const { return openChatId_; }
    bool running() const { return timer_ != nullptr; }
    bool syncing() const { return syncing_; }
    qint64 nextLocalId() const { return nextLocalId_; }
    const std::shared_ptr<SecretKeys>& keys() const { return keys_; }
    bool keyRegistered() const { return keyRegistered_; }

    // The chat with that id, or null.
    const Chat* chat(qint64 id) const;
    // Unread messages over chats that are neither archived nor muted.
    qint64 totalUnread() const;
    // Delivery state of a message as the bubble shows it.
    Tick tickOf(const Message& message) const;

    // --- Life cycle and loading ----------------------------------------------------------------
    QCoro::Task<> start();
    void stop();
    QCoro::Task<> refresh();
    QCoro::Task<> syncNow();
    QCoro::Task<> open(qint64 chatId);
    void close(qint64 chatId);
    QCoro::Task<> loadOlder(qint64 chatId);
    QCoro::Task<> markRead(qint64 chatId);
    void removeChat(qint64 chatId);
    void removeLocal(qint64 chatId, qint64 messageId);
    void replaceMessage(Message message);

    // --- Kept from an earlier run ---------------------------------------------------------------
    // Shows the chat list kept by the cache until the server's comes: the list counts as loaded,
    // and passes ask for the whole list again until one brings it.
    void seed(QList<Chat> chats, qint64 cursor);
    // Where an opened chat's kept page comes from before the server answers; null for none.
    void setCache(std::shared_ptr<LocalCache> cache) { cache_ = std::move(cache); }
    // The list was seeded and the server has not brought it yet.
    bool stale() const { return stale_; }

    // --- Sending and secret chats -------------------------------------------------------------
    // Both return the error text, or none when the server took the message.
    QCoro::Task<std::optional<QString>> sendText(qint64 chatId, QString text,
                                                 std::optional<Message> replyTo = std::nullopt);
    QCoro::Task<std::optional<QString>> sendFile(qint64 chatId, UploadFile file, QString kind,
                                                 qint64 duration = 0,
                                                 std::optional<Message> replyTo = std::nullopt);
    // Throws ApiException 409 when the chat is not an active secret chat.
    QString sealFor(qint64 chatId, const QString& text, const std::optional<QString>& name = {});
    std::optional<QString> openFor(qint64 chatId, const QString& sealed) const;
    // The opened bytes of a secret chat's file (cached); throws when it cannot be had.
    QCoro::Task<QByteArray> secretFile(Message message);
    QCoro::Task<qint64> startSecret(QString user);
    QCoro::Task<> acceptSecret(qint64 chatId);
    QCoro::Task<> endSecret(qint64 chatId);
    QCoro::Task<> secretTimer(qint64 chatId, qint64 seconds);

    // A message or chat as this device shows it: secret content opened where it can be.
    Message _reveal(Message message) const;
    Chat _revealChat(Chat chat) const;

  signals:
    void changed();
    // A load of this device's keys ended (with or without keys); overlapping starts wait for it.
    void keysSettled();

  private:
    friend class ChatStoreProbe;  // tests and benchmarks

    struct MessageList {
        QList<Message> items;
        bool sorted = true;  // items are in ascending sort-key order
    };

    void notify() { emit changed(); }
    // Runs the action; records its failure in `error` (a 401 also stops and ends the session).
    // True when the action succeeded.
    QCoro::Task<bool> _guard(QCoro::Task<> action);
    // The guarded steps of the operations above.
    QCoro::Task<> refreshAction();
    QCoro::Task<> syncAction();
    // A sync pass: begin returns the error it starts from; end tells listeners if it changed
    // anything. In between, the answer is taken (throws when it cannot be read in full).
    std::optional<QString> beginPass();
    void takeSyncAnswer(const QJsonObject& answer);
    void endPass(const std::optional<QString>& errorBefore);
    QCoro::Task<> openAction(qint64 chatId);
    QCoro::Task<> olderAction(qint64 chatId, qint64 anchor);
    QCoro::Task<> readAction(qint64 chatId, qint64 upTo);
    QCoro::Task<> sendTextAction(qint64 chatId, QString text, std::optional<qint64> replyId,
                                 qint64 localId);
    QCoro::Task<> sendFileAction(qint64 chatId, UploadFile file, QString kind, qint64 duration,
                                 std::optional<qint64> replyId, qint64 localId);
    // Loads and registers this device's keys once; a call while that runs waits for its end.
    QCoro::Task<> _ensureKeys();
    QCoro::Task<> loadAndRegisterKeys();
    // True when the result changed the picture.
    bool _apply(SyncResult result);
    // `expected`: how many more messages the caller is about to upsert (a growth hint).
    void _upsertMessage(Message message, qsizetype expected = 0);
    void _sort();
    void _putChat(Chat chat);
    // Opens the secret content of messages where they lie (`chat` is the message's chat).
    void revealAll(QList<Message>& items) const;
    void revealInPlace(Message& message, const Chat* chat) const;
    // Applies what can be read of an answer that failed to parse as a whole.
    void applyReadable(const QJsonObject& answer);
    void putSynced(Chat chat);
    Chat* findChat(qint64 id);
    bool isSecretChat(qint64 chatId) const;
    QString peerKeyOf(qint64 chatId) const;
    Message localMessage(qint64 chatId);
    void appendLocal(Message local);
    void dropMessage(qint64 chatId, qint64 messageId);
    QCoro::Task<std::optional<QString>> finishSend(QPointer<ChatStore> self, bool ok, qint64 chatId,
                                                   qint64 localId);
    void startTimer();

    ChatService& service_;
    QString me_;
    ExpiredFn onExpired_;
    KeyLoader loadKeys_;

    QList<Chat> chats_;
    QHash<qint64, MessageList> messages_;
    QHash<qint64, bool> hasMore_;
    QMap<qint64, QStringList> typing_;
    QList<CallInfo> calls_;
    qint64 cursor_ = 0;
    bool loaded_ = false;
    std::optional<QString> error_;
    std::optional<qint64> openChatId_;
    QTimer* timer_ = nullptr;
    bool syncing_ = false;
    bool passChanged_ = false;  // the running sync pass changed the picture
    qint64 nextLocalId_ = -1;
    std::shared_ptr<SecretKeys> keys_;
    bool keyRegistered_ = false;
    bool keysLoading_ = false;
    QList<std::pair<QString, QByteArray>> secretFiles_;
    std::shared_ptr<LocalCache> cache_;
    bool stale_ = false;  // seeded from the cache; the next pass reloads the list
};

}  // namespace tovio
