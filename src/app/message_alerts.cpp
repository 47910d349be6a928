/*
 * Turns changes in the signed-in user's ChatStore into desktop notices and an unread count.
 * Following the scope, attach binds to whichever store is current and clears all per-store state.
 * Each change of that store runs onStoreChanged. The first loaded list becomes a baseline in
 * seen_, and after that only chats whose newest message id rose past the recorded one can raise a
 * notice. noticed_ keeps the chats whose notice is out, so they can be closed once the chat is on
 * screen. mutedUntil_, the timer and the clock decide quiet periods, and clicks and replies on
 * notices come back through activate and reply.
 */
#include "app/message_alerts.h"

#include "api/models.h"
#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "store/chat_store.h"
#include "ui/foreground.h"
#include "ui/nav.h"
#include "utils/chat_format.h"

namespace tovio {

namespace {

constexpr const char* kAppName = "Tovio";

}  // namespace

MessageAlerts::MessageAlerts(QWidget* window, ChatScope& scope, Prefs* prefs, QObject* parent)
    : QObject(parent), window_(window), scope_(scope), prefs_(prefs), clock_([] {
          return QDateTime::currentDateTimeUtc();
      }) {
    muteEnd_.setSingleShot(true);
    // Unmutes only when a mute end is stored and the clock has passed it, so a timeout after
    // unmuteAll, or one that comes early by the clock, changes nothing.
    connect(&muteEnd_, &QTimer::timeout, this, [this] {
        if (mutedUntil_ && !allMuted()) {
            unmuteAll();
        }
    });
    connect(&scope_, &ChatScope::changed, this, &MessageAlerts::attach);
    // What came while the app was in the background shows in the list it returns to.
    connect(&Foreground::instance(), &Foreground::resumed, this, [this] { baselined_ = false; });
    attach();
}

void MessageAlerts::setNotifier(DesktopNotifier* notifier) {
    if (notifier_) {
        // Cuts every connection from the old notifier to this object, so its clicks and replies
        // stop arriving here.
        disconnect(notifier_, nullptr, this, nullptr);
    }
    notifier_ = notifier;
    // These ids named notices of the previous notifier, which this one cannot close.
    noticed_.clear();
    if (!notifier) {
        return;
    }
    connect(notifier, &DesktopNotifier::activated, this, &MessageAlerts::activate);
    connect(notifier, &DesktopNotifier::replied, this,
            [this](qint64 chatId, const QString& text) { reply(chatId, text); });
}

QString MessageAlerts::titleFor(qint64 unread) {
    const QString name = QLatin1String(kAppName);
    // For example, 3 gives "Tovio (3)", while 0 or a negative count gives plain "Tovio".
    return unread > 0 ? name + QStringLiteral(" (") + QString::number(unread) + QLatin1Char(')')
                      : name;
}

void MessageAlerts::muteAllForAnHour() {
    // The end is kept as an absolute time from clock_ and is also scheduled on the timer: 3600 s
    // becomes 3,600,000 ms.
    mutedUntil_ = clock_().addSecs(kMuteAllSecs);
    muteEnd_.start(int(kMuteAllSecs * 1000));
    emit muteChanged(true);
}

void MessageAlerts::unmuteAll() {
    mutedUntil_.reset();
    muteEnd_.stop();
    emit muteChanged(false);
}

bool MessageAlerts::allMuted() const {
    // At exactly the stored end the mute already counts as over.
    return mutedUntil_ && clock_() < *mutedUntil_;
}

void MessageAlerts::attach() {
    ChatStore* store = scope_.store();
    // The same store keeps its baseline; without this return, any scope change would wipe seen_
    // and re-baseline.
    if (store == store_) {
        return;
    }
    // The old store's changes must stop reaching onStoreChanged before the new store is followed.
    disconnect(storeConnection_);
    store_ = store;
    seen_.clear();
    noticed_.clear();
    baselined_ = false;
    if (!store) {
        setUnread(0);
        return;
    }
    storeConnection_ = connect(store, &ChatStore::changed, this, &MessageAlerts::onStoreChanged);
    // Runs at once, so the count and the baseline come from the new store without waiting for its
    // next change.
    onStoreChanged();
}

void MessageAlerts::setUnread(qint64 unread) {
    if (unread != unread_) {
        unread_ = unread;
        emit unreadChanged(unread);
    }
}

bool MessageAlerts::onScreen(qint64 chatId) const {
    const QWidget* window = window_ ? window_->window() : nullptr;
    return store_ && store_->openChatId() == chatId && window && window->isVisible() &&
           !window->isMinimized() && window->isActiveWindow();
}

void MessageAlerts::onStoreChanged() {
    ChatStore* store = store_;
    if (!store) {
        return;
    }
    // The count updates on every change, even before the list has loaded.
    setUnread(store->totalUnread());
    if (!store->loaded()) {
        return;
    }
    if (!baselined_) {
        for (const Chat& chat : store->chats()) {
            // Baseline: each chat's newest message id (0 when it has none) is recorded, keeping
            // any higher id already there, and no notice goes out for this change.
            seen_.insert(chat.id, std::max(seen_.value(chat.id), chat.last ? chat.last->id : 0));
        }
        baselined_ = true;
        return;
    }
    const NotifySettings settings = NotifySettings::load(prefs_);
    // Being quiet only suppresses new notices; the loop below still updates seen_ and closes
    // notices.
    const bool quiet = !settings.enabled || allMuted() || !notifier_ || !notifier_->available();
    for (const Chat& chat : store->chats()) {
        const bool shown = onScreen(chat.id);
        // remove is true only when a notice was tracked, so close is called once per notice.
        if (shown && noticed_.remove(chat.id) && notifier_) {
            notifier_->close(chat.id);
        }
        const qint64 last = chat.last ? chat.last->id : 0;
        const auto known = seen_.constFind(chat.id);
        const bool isKnown = known != seen_.cend();
        // An unknown chat compares against 0. With 41 recorded, a newest id of 42 goes on and 41
        // stops here.
        if (last <= (isKnown ? *known : 0)) {
            continue;
        }
        // Recorded before the filters below, so a skipped message (own, muted, shown, or quiet) is
        // never noticed later.
        seen_.insert(chat.id, last);
        // A chat new to the list with nothing unread came in by being opened, not by a message.
        if (!isKnown && chat.unread == 0) {
            continue;
        }
        const Preview& preview = *chat.last;
        if (preview.sender == store->me() || preview.deleted ||
            preview.kind == MessageKind::system || chat.muted || shown || quiet) {
            continue;
        }
        notifier_->show(noticeFor(chat, preview, settings));
        // Marks the chat, so its notice is closed once the chat is on screen.
        noticed_.insert(chat.id);
    }
}

DesktopNotice MessageAlerts::noticeFor(const Chat& chat, const Preview& last,
                                       const NotifySettings& settings) const {
    DesktopNotice notice;
    notice.chatId = chat.id;
    notice.sound = settings.sound;
    notice.openLabel = t(QStringLiteral("Open"));
    notice.replyLabel = t(QStringLiteral("Reply"));
    if (chat.isSecret()) {
        // Not even who wrote: the desktop's service and anyone at the screen see it.
        notice.title = QLatin1String(kAppName);
        notice.body = t(QStringLiteral("New message"));
        return notice;
    }
    // A chat without a title uses the sender as the title.
    notice.title = chat.title.isEmpty() ? last.sender : chat.title;
    // Reply is offered only when neither side has blocked the other.
    notice.reply = !chat.blocked && !chat.blockedMe;
    if (!settings.previews) {
        notice.body = t(QStringLiteral("New message"));
        return notice;
    }
    const QString text = previewText(last.kind, last.text, last.deleted);
    // In a group, the body reads "sender: text".
    notice.body = chat.isGroup() ? last.sender + QStringLiteral(": ") + text : text;
    return notice;
}

void MessageAlerts::activate(qint64 chatId) {
    if (QWidget* window = window_ ? window_->window() : nullptr) {
        bringForward(window);
    }
    // When the scope has no open function, the window only comes forward.
    if (const OpenChatFn& open = scope_.open()) {
        open(window_, chatId);
    }
}

QCoro::Task<> MessageAlerts::reply(qint64 chatId, QString text) {
    // Both pointers are guarded because the coroutine resumes after sendText, by which time this
    // object or the store may be gone.
    QPointer<MessageAlerts> self(this);
    QPointer<ChatStore> store = store_;
    if (!store || !store->chat(chatId)) {
        co_return;
    }
    // Read before the await, so the failure notice still has a title.
    const QString title = store->chat(chatId)->title;
    const std::optional<QString> error = co_await store->sendText(chatId, text.trimmed());
    // Success (no error), or alerts or a notifier that vanished during the send, ends here
    // silently.
    if (!self || !error || !self->notifier_) {
        co_return;
    }
    // The reply did not go: say so where the user typed it.
    DesktopNotice notice;
    notice.chatId = chatId;
    notice.title = title;
    notice.body = t(QStringLiteral("Your reply was not sent.")) + QLatin1Char(' ') + *error;
    notice.openLabel = t(QStringLiteral("Open"));
    // The settings are reloaded, so the sound follows the current preferences.
    notice.sound = NotifySettings::load(self->prefs_).sound;
    self->notifier_->show(notice);
}

}  // namespace tovio
