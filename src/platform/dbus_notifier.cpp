/*
 * Shows desktop notices through the Notifications D-Bus interface, keeping at most one live notice
 * per chat. The constructor subscribes to the service's signals and asks for its capabilities;
 * until they arrive, show() parks the newest notice per chat in waiting_ and replays them
 * afterwards. send() issues Notify with the chat's last id so the service replaces it, and marks
 * the chat in inFlight_ until sent() records the new id in both id maps and runs the queued close
 * or notice. Any failed call goes to fail(), which clears all state and emits unavailable once;
 * the service's signals map ids back to chats to emit activated and replied.
 */
#include "platform/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace tovio {

namespace {

// The action key of a click on the notice itself; onActionInvoked reacts only to this one.
constexpr const char* kDefaultAction = "default";
constexpr const char* kReplyAction = "inline-reply";
constexpr int kBodyLimit = 300;  // characters of a body; services cut long ones anyway

QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(
        QLatin1String(DbusNotifier::kService), QLatin1String(DbusNotifier::kPath),
        QLatin1String(DbusNotifier::kInterface), QLatin1String(method));
}

}  // namespace

DbusNotifier::DbusNotifier(QDBusConnection bus, QString appName, QString desktopEntry,
                           QObject* parent)
    : DesktopNotifier(parent),
      bus_(std::move(bus)),
      appName_(std::move(appName)),
      desktopEntry_(std::move(desktopEntry)) {
    if (!bus_.isConnected()) {
        // Told from the event loop, so whoever made this notifier can listen first.
        QTimer::singleShot(0, this, &DbusNotifier::fail);
        return;
    }
    const QString service = QLatin1String(kService);
    const QString path = QLatin1String(kPath);
    const QString interface = QLatin1String(kInterface);
    // The string SLOT form is checked only at run time, so these signatures must match the private
    // slots exactly.
    bus_.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                 SLOT(onActivationToken(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationReplied"), this,
                 SLOT(onReplied(uint, QString)));
    askCapabilities();
}

void DbusNotifier::askCapabilities() {
    // The watcher is parented to this notifier, so it is freed with it even if no reply ever
    // comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            fail();
            return;
        }
        capabilities_ = reply.value();
        ready_ = true;
        // Emptied before the replay; with ready_ now true, show() sends instead of parking again.
        const auto waiting = std::exchange(waiting_, {});
        for (const DesktopNotice& notice : waiting) {
            show(notice);
        }
    });
}

void DbusNotifier::show(const DesktopNotice& notice) {
    if (!available_) {
        return;
    }
    if (!ready_) {
        // insert overwrites, so only the newest notice per chat waits.
        waiting_.insert(notice.chatId, notice);
        return;
    }
    // A newer notice replaces any queued one and cancels a pending close.
    if (auto flight = inFlight_.find(notice.chatId); flight != inFlight_.end()) {
        flight->next = notice;
        flight->closeAfter = false;
        return;
    }
    send(notice);
}

void DbusNotifier::send(const DesktopNotice& notice) {
    QStringList actions{QLatin1String(kDefaultAction), notice.openLabel};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // In the notification spec, urgency 1 is the normal level.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    if (notice.sound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    if (notice.reply && capabilities_.contains(QLatin1String(kReplyAction))) {
        actions << QLatin1String(kReplyAction) << notice.replyLabel;
        hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), notice.replyLabel);
    }
    // A 400-character body becomes its first 299 characters plus the ellipsis, 300 in all.
    QString body = notice.body.size() > kBodyLimit
                       ? notice.body.left(kBodyLimit - 1) + QStringLiteral("…")
                       : notice.body;
    // Where the service reads markup, a message's own "<" or "&" must stay text.
    if (capabilities_.contains(QLatin1String("body-markup"))) {
        body = body.toHtmlEscaped();
    }
    // A service without the body capability gets the title only.
    if (!capabilities_.contains(QLatin1String("body"))) {
        body.clear();
    }
    QDBusMessage message = call("Notify");
    // The replaces id is 0 for a chat without a live notice, which asks for a new one; the timeout
    // -1 lets the service choose.
    message << appName_ << idOfChat_.value(notice.chatId, 0u) << desktopEntry_ << notice.title
            << body << actions << hints << qint32(-1);
    // Marked before the call, so show() and close() during the wait queue on this flight.
    inFlight_.insert(notice.chatId, Flight{});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, chatId = notice.chatId](QDBusPendingCallWatcher* w) { sent(chatId, w); });
}

void DbusNotifier::sent(qint64 chatId, QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    // Taken whatever the reply, so the chat is free for the next send.
    const Flight flight = inFlight_.take(chatId);
    const QDBusPendingReply<uint> reply = *watcher;
    if (!available_) {
        return;  // an earlier call found the service gone
    }
    if (reply.isError()) {
        fail();
        return;
    }
    const uint id = reply.value();
    // The service may answer with a new id; the old one is unmapped so its later signals no longer
    // reach the chat.
    if (const auto old = idOfChat_.value(chatId, 0u); old != 0 && old != id) {
        chatOfId_.remove(old);
    }
    idOfChat_.insert(chatId, id);
    chatOfId_.insert(id, chatId);
    // A queued close wins; close() has already dropped any next notice.
    if (flight.closeAfter) {
        close(chatId);
    } else if (flight.next) {
        send(*flight.next);
    }
}

void DbusNotifier::close(qint64 chatId) {
    // A parked notice is dropped so the capability replay does not show it.
    waiting_.remove(chatId);
    // Without an id yet, the close waits for sent().
    if (auto flight = inFlight_.find(chatId); flight != inFlight_.end()) {
        flight->next.reset();
        flight->closeAfter = true;
        return;
    }
    const uint id = idOfChat_.value(chatId, 0u);
    if (id == 0 || !available_) {
        return;
    }
    // Forgotten before the call, so any later signal for this id is ignored.
    forget(id);
    QDBusMessage message = call("CloseNotification");
    message << id;
    bus_.asyncCall(message);
}

void DbusNotifier::fail() {
    if (!available_) {
        return;
    }
    available_ = false;
    waiting_.clear();
    inFlight_.clear();
    idOfChat_.clear();
    chatOfId_.clear();
    emit unavailable();
}

void DbusNotifier::forget(uint id) {
    const auto chat = chatOfId_.find(id);
    if (chat == chatOfId_.end()) {
        return;
    }
    // The chat keeps its mapping if it already points at a newer id.
    if (idOfChat_.value(*chat) == id) {
        idOfChat_.remove(*chat);
    }
    chatOfId_.erase(chat);
}

void DbusNotifier::onActivationToken(uint id, const QString& token) {
    if (chatOfId_.contains(id)) {
        // Kept only for known notices, and dropped on the action or on closing.
        tokens_.insert(id, token);
    }
}

void DbusNotifier::onActionInvoked(uint id, const QString& key) {
    // Taken even for other actions, so a token is used at most once.
    const QString token = tokens_.take(id);
    const auto chat = chatOfId_.constFind(id);
    if (chat == chatOfId_.cend() || key != QLatin1String(kDefaultAction)) {
        return;
    }
    // Qt's Wayland window hands the token over when it asks to be activated.
    if (!token.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
    emit activated(*chat);
}

void DbusNotifier::onClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    tokens_.remove(id);
    forget(id);
}

void DbusNotifier::onReplied(uint id, const QString& text) {
    const auto chat = chatOfId_.constFind(id);
    // Empty or blank replies are dropped.
    if (chat == chatOfId_.cend() || text.trimmed().isEmpty()) {
        return;
    }
    emit replied(*chat, text);
}

}  // namespace tovio
