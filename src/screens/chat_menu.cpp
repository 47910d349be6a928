/*
 * Builds and runs the actions menu of an open chat. items lists the choices that fit the chat's
 * kind and state; open shows them and hands the picked value to run, which passes a copy of the
 * chat to step inside succeedsOrShowsError so failures are shown on the screen. step dispatches on
 * the value to the chat service, store, navigator or dialogs, and endSecret and pickTimer handle
 * ending a secret chat and its timer. After each await the coroutines check a QPointer to
 * themselves, and often whether the chat is still shown, since the menu can be destroyed or the
 * screen left while they wait.
 */
#include "screens/chat_menu.h"

#include <QPointer>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_context.h"
#include "screens/chat_overlays.h"
#include "screens/secret_key_screen.h"
#include "store/chat_store.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "utils/chat_format.h"
#include "utils/ordered_json.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Offered in seconds; the choice equal to the chat's current ttl gets the filled mark.
constexpr qint64 kTimerChoices[] = {0, 30, 300, 3600, 86400, 604800};

// Long texts live outside coroutines: the compiler cannot keep joined literals in their frames.
QString endChatText() {
    return t(
        u"The chat and every message in it will be erased for both of you. This cannot be "
        "undone."_s);
}

}  // namespace

ChatMenu::ChatMenu(std::shared_ptr<ChatContext> context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

// The values set here are the ones step compares against: key and timer only for an active secret
// chat, clear only when not secret, block only outside groups, end only for secret chats.
QList<Choice> ChatMenu::items(const Chat& chat) const {
    const bool group = chat.isGroup();
    const bool secret = chat.secret.has_value();
    const bool active = secret && chat.secret->active();
    QList<Choice> items;
    if (context_->offers(ChatScreenHost::Feature::chatInfo)) {
        items.append({u"info"_s, t(group ? u"Group info"_s : u"View contact"_s)});
    }
    if (active) {
        items.append({u"key"_s, t(u"Encryption key"_s)});
        items.append({u"timer"_s, t(u"Disappearing messages"_s)});
    }
    items.append({u"mute"_s, t(chat.muted ? u"Unmute notifications"_s : u"Mute notifications"_s)});
    if (!secret) {
        items.append({u"clear"_s, t(u"Clear chat"_s)});
    }
    if (!group) {
        items.append({u"block"_s, t(chat.blocked ? u"Unblock"_s : u"Block"_s)});
    }
    items.append({u"report"_s, t(u"Report"_s)});
    if (secret) {
        items.append({u"end"_s, t(u"End secret chat"_s)});
    }
    return items;
}

QCoro::Task<> ChatMenu::open(QWidget* anchor) {
    const Chat* chat = context_->chat();
    if (!chat) {
        co_return;
    }
    QPointer self(this);
    const auto value = co_await showMenu(anchor, items(*chat));
    // The value is acted on only if one was picked, the menu still exists and the chat is still on
    // screen.
    if (value && self && context_->shown()) {
        co_await run(*value);
    }
}

QCoro::Task<> ChatMenu::run(QString value) {
    // The chat is read again because it may have changed or gone while the menu was open; step
    // takes it by value so the copy outlives the awaits.
    const Chat* found = context_->chat();
    if (!found) {
        co_return;
    }
    co_await succeedsOrShowsError(context_->screen(), step(*found, value));
}

QCoro::Task<> ChatMenu::step(Chat chat, QString value) {
    QPointer self(this);
    // A local copy of the shared context keeps it alive across awaits even if the menu is
    // destroyed; `self` is checked before emitting signals.
    std::shared_ptr<ChatContext> context = context_;
    ChatService* service = context->service();
    const qint64 chatId = context->chatId();
    if (value == "info"_L1) {
        if (!context->offers(ChatScreenHost::Feature::chatInfo)) {
            co_return;
        }
        if (auto* nav = Navigator::of(context->screen())) {
            // Waits for the info page to close, then emits infoClosed if the menu still exists.
            co_await nav->pushForResult(context->host().chatInfoPage(chatId));
        }
        if (self) {
            emit infoClosed();
        }
    } else if (value == "mute"_L1) {
        OrderedJson body;
        // Toggles from the state in the copied chat, then syncs the store so the new state shows.
        body.add(u"muted"_s, !chat.muted);
        co_await service->settings(chatId, body);
        if (self && context->store()) {
            co_await context->store()->syncNow();
        }
    } else if (value == "clear"_L1) {
        co_await service->clear(chatId);
        if (self && context->store()) {
            co_await context->store()->open(chatId);
        }
    } else if (value == "block"_L1 && chat.other) {
        co_await service->block(*chat.other, !chat.blocked);
        if (self && context->store()) {
            co_await context->store()->syncNow();
        }
    } else if (value == "report"_L1) {
        // Nothing is sent when the reason dialog is cancelled.
        const auto reason = co_await askReportReason(context->screen()->window());
        if (!reason || !self) {
            co_return;
        }
        co_await service->report(chatId, *reason, std::nullopt, std::nullopt, chat.other);
        if (self && context->shown()) {
            snack(context->screen(), reportedText());
        }
    } else if (value == "key"_L1) {
        if (auto* nav = Navigator::of(context->screen())) {
            nav->push(new SecretKeyScreen(chat));
        }
    } else if (value == "timer"_L1) {
        co_await pickTimer();
    } else if (value == "end"_L1) {
        co_await endSecret(true);
    }
}

// Passing false skips the confirmation and ends the chat at once.
QCoro::Task<> ChatMenu::endSecret(bool ask) {
    QPointer self(this);
    if (ask) {
        QList<Choice> choices = choices2(u"cancel"_s, t(u"Cancel"_s), u"end"_s, t(u"End chat"_s));
        choices.last().danger = true;
        const auto answer = co_await showDialog(context_->screen(), t(u"End secret chat?"_s),
                                                endChatText(), choices);
        if (!self || answer != u"end"_s) {
            co_return;
        }
    }
    ChatStore* store = context_->store();
    if (!self || !store) {
        co_return;
    }
    const bool done =
        co_await succeedsOrShowsError(context_->screen(), store->endSecret(context_->chatId()));
    if (done && self && context_->shown()) {
        emit ended();
    }
}

QCoro::Task<> ChatMenu::pickTimer() {
    const Chat* chat = context_->chat();
    if (!chat) {
        co_return;
    }
    // Chats without secret state count as having no timer.
    const qint64 current = chat->secret ? chat->secret->ttl : 0;
    QList<Choice> choices;
    for (qint64 secs : kTimerChoices) {
        choices.append(
            {QString::number(secs), (secs == current ? u"◉  "_s : u"○  "_s) + timerLabel(secs)});
    }
    QPointer self(this);
    QPointer<Overlay> overlay = new Overlay(
        context_->screen()->window(), Overlay::Place::bottom, t(u"Disappearing messages"_s),
        t(u"New messages vanish for both of you this long after they are sent."_s), choices);
    overlay->setObjectName(u"timerSheet"_s);
    const auto value = co_await waitOverlay(overlay);
    if (!value || !self || !context_->shown()) {
        co_return;
    }
    const qint64 seconds = value->toLongLong();
    // Picking the current value sends nothing.
    if (seconds == current || !context_->store()) {
        co_return;
    }
    // Failures reach the menu's caller, which shows them.
    co_await context_->store()->secretTimer(context_->chatId(), seconds);
}

}  // namespace tovio
