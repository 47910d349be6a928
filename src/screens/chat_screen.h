#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "api/models.h"
#include "store/chat_store.h"

class QLabel;
class QStackedLayout;
class QToolButton;

namespace tovio {

class BubbleDelegate;
class ChatService;
class ChatStore;
class InputBar;
class MessageListModel;
class MessageListView;
class SecretGate;

// One open conversation: the header with the chat's picture, name, state line, call buttons
// and menu; the painted message list; and the input bar (or the secret-chat gate). Keeps no
// copy of the messages: it rebuilds from the store whenever the store changes. Shown beside
// the chats list on a wide window (`embedded`) or as a page of its own.
class ChatScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLoadOlderWithin = 300;
    static constexpr int kTypingEveryMs = 3000;
    static constexpr int kHighlightMs = 2000;

    // Pages and services that come from other parts of the app; unset ones do nothing.
    struct Hooks {
        std::function<QWidget*(qint64 chatId)> chatInfo;
        std::function<void(QWidget* context, const Message&)> forward;
        std::function<void(QWidget* context, const QList<Message>& items, int start, bool secret)>
            gallery;
        std::function<void(QWidget* context, const QString& text, const QByteArray& file)> share;
        std::function<void(QWidget* context, const CallInfo& call)> call;
    };
    static Hooks& hooks();

    ChatScreen(qint64 chatId, bool embedded, QWidget* parent = nullptr);
    ~ChatScreen() override;

    qint64 chatId() const { return chatId_; }
    bool embedded() const { return embedded_; }
    bool ended() const { return ended_; }
    const std::optional<Message>& replyTo() const { return replyTo_; }
    const std::optional<Message>& editing() const { return editing_; }
    std::optional<qint64> highlight() const { return highlight_; }
    const QMap<QString, QString>& names() const { return names_; }

    MessageListView* list() const { return list_; }
    MessageListModel* model() const { return model_; }
    BubbleDelegate* delegate() const { return delegate_; }
    InputBar* inputBar() const { return bar_; }
    SecretGate* gate() const { return gate_; }
    QLabel* subtitleLabel() const { return subtitle_; }

    QString name(const QString& username) const;
    QString subtitle(const Chat& chat) const;
    bool canCall(const Chat& chat) const;

    // The input bar's work.
    QCoro::Task<> send();
    QCoro::Task<> sendFile(UploadFile file, QString kind, qint64 duration = 0);
    QCoro::Task<> sendFiles(QList<UploadFile> files);
    void typing();
    // One message action ("reply", "react:👍", ...); the message as the store holds it after.
    QCoro::Task<std::optional<Message>> run(Message message, QString action);
    QCoro::Task<> actions(qint64 messageId);
    void jumpTo(qint64 messageId);
    QCoro::Task<> menu(QString value);
    QCoro::Task<std::optional<QString>> askReason();
    QCoro::Task<> endSecret(bool ask);
    QCoro::Task<> loadNames();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    ChatStore* store() const { return store_.data(); }
    ChatService* service() const;
    const Message* find(qint64 id) const;
    bool shown() const;
    void rebuild();
    void rebuildHeader(const Chat& chat);
    void rebuildList(const Chat& chat);
    void rebuildBar(const Chat& chat);
    void updateBanner();
    void retranslate();
    void tick();
    QCoro::Task<> openChat();
    QCoro::Task<> loadOlder();
    QCoro::Task<> call(bool video);
    QCoro::Task<> attach();
    QCoro::Task<> accept();
    QCoro::Task<> unblockFromNotice();
    QCoro::Task<> pickTimer();
    QCoro::Task<> remove(Message message, bool mine);
    QCoro::Task<> report(Message message);
    QCoro::Task<> external(Message message);
    QCoro::Task<> info(Message message);
    QCoro::Task<> shareOut(Message message);
    QCoro::Task<> openDocument(Message message);
    void showReactions(const Message& message);
    void openGallery(const Message& message);
    QCoro::Task<QByteArray> fileBytes(Message message);
    void pasteImage(const QImage& image);
    void dropFiles(const QStringList& paths);

    qint64 chatId_;
    bool embedded_;
    QPointer<ChatStore> store_;
    std::optional<Message> replyTo_;
    std::optional<Message> editing_;
    QMap<QString, QString> names_;
    QDateTime lastTyping_;
    std::optional<qint64> highlight_;
    QTimer ticker_;
    bool ended_ = false;
    bool loadingOlder_ = false;
    bool listShown_ = false;

    QWidget* header_;
    QToolButton* back_;
    QWidget* avatar_;
    QLabel* lock_;
    QLabel* title_;
    QLabel* timer_;
    QLabel* subtitle_;
    QToolButton* videoCall_;
    QToolButton* voiceCall_;
    QToolButton* menu_;
    QStackedLayout* body_;
    QWidget* spinner_;
    QLabel* endedText_;
    MessageListModel* model_;
    BubbleDelegate* delegate_;
    MessageListView* list_;
    InputBar* bar_;
    SecretGate* gate_;
};

}  // namespace tovio
