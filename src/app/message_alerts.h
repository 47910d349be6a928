#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/desktop_notifier.h"
#include "platform/notify_settings.h"

namespace tovio {

class ChatScope;
class ChatStore;
class Prefs;
struct Chat;
struct Preview;

// Watches the signed-in user's store and tells the desktop about messages that arrive while
// the app runs: one notice per chat with the newest message, unless the chat is on screen in
// the active window, the chat is muted, everything is muted for a while, or the user turned
// notices off. What the chat list held when it first loaded (and again after a return from the
// background) counts as seen. Secret chats say only "New message"; so does every notice while
// previews are off. Clicking a notice brings the window forward with its chat open; a reply
// typed into it is sent to the chat.
//
// It also keeps the unread count the window title and the tray show: the Chats tab's count
// (unread messages over chats that are neither muted nor archived).
class MessageAlerts : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kMuteAllSecs = 3600;

    MessageAlerts(QWidget* window, ChatScope& scope, Prefs* prefs, QObject* parent = nullptr);

    // Where notices go (not owned); none means nowhere.
    void setNotifier(DesktopNotifier* notifier);
    DesktopNotifier* notifier() const { return notifier_; }

    qint64 unread() const { return unread_; }
    // The window's title for an unread count: "Tovio (3)", or "Tovio" at 0.
    static QString titleFor(qint64 unread);

    // "Mute all for an hour" from the tray, and its undoing.
    void muteAllForAnHour();
    void unmuteAll();
    bool allMuted() const;
    std::optional<QDateTime> mutedUntil() const { return mutedUntil_; }

    // Tests give a clock of their own; by default the system's.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Brings the window forward with the chat open (what a click on a notice does).
    void activate(qint64 chatId);

  signals:
    void unreadChanged(qint64 unread);
    void muteChanged(bool muted);

  private:
    void attach();
    void onStoreChanged();
    // The chat is open in the window the user is looking at.
    bool onScreen(qint64 chatId) const;
    DesktopNotice noticeFor(const Chat& chat, const Preview& last,
                            const NotifySettings& settings) const;
    QCoro::Task<> reply(qint64 chatId, QString text);
    void setUnread(qint64 unread);

    QPointer<QWidget> window_;
    ChatScope& scope_;
    Prefs* prefs_;
    QPointer<DesktopNotifier> notifier_;
    QPointer<ChatStore> store_;
    QMetaObject::Connection storeConnection_;
    // Chat id → the newest message id already accounted for (noticed or seen on screen).
    QHash<qint64, qint64> seen_;
    bool baselined_ = false;
    QSet<qint64> noticed_;  // chats whose notice may still show
    qint64 unread_ = 0;
    std::optional<QDateTime> mutedUntil_;
    QTimer muteEnd_;
    Clock clock_;
};

}  // namespace tovio
