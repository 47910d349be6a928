#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "api/models.h"
#include "screens/chat_screen_host.h"

class QLabel;
class QStackedLayout;

class QPushButton;

namespace tovio {

class BubbleDelegate;
class ChatContext;
class ChatHeader;
class ChatMenu;
class ChatStore;
class Composer;
class MessageActionRunner;
class MessageListModel;
class MessageListView;
class VoiceNotes;

// One open conversation: the header, the painted message list and the composer below it, with
// the chat menu and the message actions. Keeps no copy of the messages: it rebuilds from the
// store whenever the store changes, loads older pages at the top and jumps to a message. Shown
// beside the chats list on a wide window (`embedded`) or as a page of its own. What lives
// outside the conversation (info pages, forwarding, the gallery, sharing, calls) comes from the
// host; without one those controls are not shown.
class ChatScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLoadOlderWithin = 300;
    static constexpr int kHighlightMs = 2000;

    ChatScreen(qint64 chatId, bool embedded, std::shared_ptr<ChatScreenHost> host = nullptr,
               QWidget* parent = nullptr);
    ~ChatScreen() override;

    qint64 chatId() const { return chatId_; }
    bool embedded() const { return embedded_; }
    bool ended() const { return ended_; }
    std::optional<qint64> highlight() const { return highlight_; }
    const ChatContext& context() const { return *context_; }

    ChatHeader* header() const { return header_; }
    Composer* composer() const { return composer_; }
    VoiceNotes* voiceNotes() const { return voices_; }
    ChatMenu* chatMenu() const { return menu_; }
    MessageActionRunner* actions() const { return actions_; }
    MessageListView* list() const { return list_; }
    MessageListModel* model() const { return model_; }
    // Shown while scrolled up once messages came; its text is how many.
    QPushButton* jumpButton() const { return jump_; }
    BubbleDelegate* delegate() const { return delegate_; }

    // Highlights the message for a moment.
    void jumpTo(qint64 messageId);
    QCoro::Task<> loadNames();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ChatStore* store() const;
    void rebuild();
    void rebuildList(const Chat& chat);
    void retranslate();
    void tick();
    void onEnded();
    void connectList();
    QCoro::Task<> openChat();
    QCoro::Task<> loadOlder();
    // How many messages of others came after the newest one seen before.
    int arrivedSince(const QList<Message>& messages) const;
    void showJump();
    void placeJump();

    qint64 chatId_;
    bool embedded_;
    std::shared_ptr<ChatContext> context_;
    std::optional<qint64> highlight_;
    QTimer ticker_;
    bool ended_ = false;
    bool loadingOlder_ = false;
    bool listShown_ = false;
    // The newest message of others shown so far, and how many came while scrolled up.
    qint64 newestOther_ = 0;
    qint64 newestId_ = 0;
    int unseen_ = 0;
    // The chat's unread count when opened, and the first of those messages.
    qint64 unreadAtOpen_ = 0;
    qint64 unreadFrom_ = 0;

    ChatHeader* header_;
    Composer* composer_;
    VoiceNotes* voices_;
    ChatMenu* menu_;
    MessageActionRunner* actions_;
    QStackedLayout* body_;
    QWidget* spinner_;
    QLabel* endedText_;
    MessageListModel* model_;
    BubbleDelegate* delegate_;
    MessageListView* list_;
    QPushButton* jump_;
};

}  // namespace tovio
