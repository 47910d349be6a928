/*
 * Carries out the actions a user picks on a chat message. `offer` shows the actions sheet, and
 * `run` sends the choice through `step` to one handler per action, with `succeedsOrShowsError`
 * reporting any failure. Each handler keeps its own copy of the shared `ChatContext` and a
 * `QPointer` to the runner. After every await it checks that the runner still exists, and that the
 * screen is shown or the store is present, before touching either. Server answers are written back
 * through the chat store. The file also builds the receipt rows of the info dialog, the reactions
 * list, file bytes for sharing and saving, and the gallery's list of pictures.
 */
#include "screens/message_action_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api.h"
#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_context.h"
#include "screens/chat_overlays.h"
#include "screens/composer.h"
#include "store/chat_store.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/bubble.h"
#include "widgets/pickers.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// A row of the message-info dialog: picture, name, state and ticks.
class ReceiptLine : public QWidget {
  public:
    // A fixed size lets the info dialog stack receipt rows of equal height in its column.
    explicit ReceiptLine(const ReceiptRow& row) : row_(row) {
        setFixedSize(metrics::kReceiptWidth, metrics::kReceiptHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        using namespace metrics;
        QPainter p(this);
        const HudTheme& theme = currentTheme();
        // Falls back to the username when the person has no display name.
        const QString name = row_.person.name.isEmpty() ? row_.person.username : row_.person.name;
        // Half the spare height above the avatar centres it vertically in the row.
        const qreal inset = (kReceiptHeight - kReceiptAvatar) / 2.0;
        paintAvatar(p, QRectF(0, inset, kReceiptAvatar, kReceiptAvatar), initialsOf(name), name,
                    false, false);
        // Name, then the state right-aligned before the ticks.
        const qreal nameX = kReceiptAvatar + kChatTitleGap;
        // Columns are placed from the right edge inward: ticks, a gap, the state box, another gap,
        // and the name takes whatever is left. For instance, with a width of 300, ticks of 16, a
        // gap of 8 and a state box of 80, ticksX is 276, stateX is 188, and the name spans nameX
        // to 188.
        const qreal ticksX = kReceiptWidth - kReceiptTicks - kReceiptGap;
        const qreal stateX = ticksX - kReceiptGap - kReceiptState;
        p.setPen(theme.onSurface);
        p.drawText(QRectF(nameX, 0, stateX - nameX, kReceiptHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
        // Read takes precedence over delivered, and delivered over sent; the state text below uses
        // the same order so it always matches the ticks.
        const Tick tick = row_.read ? Tick::read : row_.delivered ? Tick::delivered : Tick::sent;
        const QString state = t(row_.read        ? u"Read"_s
                                : row_.delivered ? u"Delivered"_s
                                                 : u"Sent"_s);
        p.setPen(theme.muted);
        p.drawText(QRectF(stateX, 0, kReceiptState, kReceiptHeight),
                   Qt::AlignRight | Qt::AlignVCenter, state);
        Ticks::paint(p, QPointF(ticksX, (kReceiptHeight - kReceiptTicks) / 2.0), tick,
                     kReceiptTicks);
    }

  private:
    ReceiptRow row_;
};

// Shown before reporting from a secret chat, because that report also sends the message text.
QString reportConsentText() {
    return t(
        u"Tovio can't read secret chats. To report this message, your device will send its "
        "text to the platform owner."_s);
}

}  // namespace

MessageActionRunner::MessageActionRunner(std::shared_ptr<ChatContext> context, Composer* composer,
                                         QObject* parent)
    : QObject(parent), context_(std::move(context)), composer_(composer) {}

// Only the share and forward flags are filled here; they tell the actions sheet which entries to
// show.
ActionOffers MessageActionRunner::offers() const {
    ActionOffers offers;
    offers.share = context_->offers(ChatScreenHost::Feature::share);
    offers.forward = context_->offers(ChatScreenHost::Feature::forward);
    return offers;
}

// Pending messages and a screen without a store get no sheet. The message is copied so that later
// steps never read through the store's pointer after the await.
QCoro::Task<> MessageActionRunner::offer(qint64 messageId) {
    const Message* found = context_->find(messageId);
    if (!found || found->pending || !context_->store()) {
        co_return;
    }
    const Message message = *found;
    QPointer self(this);
    const auto value = co_await showActionsSheet(
        context_->screen(), message, context_->mine(message), context_->secret(), offers());
    // An empty value means the sheet was dismissed; a destroyed runner or a hidden screen also
    // ends the action.
    if (!value || !self || !context_->shown()) {
        co_return;
    }
    // A code that `parseAction` does not know runs nothing.
    const auto chosen = parseAction(*value);
    if (chosen) {
        co_await run(message, *chosen);
    }
}

// String overload: an unknown action code yields nullopt without running anything.
QCoro::Task<std::optional<Message>> MessageActionRunner::run(Message message, QString action) {
    const auto chosen = parseAction(action);
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return co_await run(std::move(message), *chosen);
}

// Returns the message as the store holds it after the action. It returns nullopt if the runner was
// destroyed meanwhile or if the message is gone from the store, for example after "Delete for me".
// The context is copied so it outlives the runner during the await.
QCoro::Task<std::optional<Message>> MessageActionRunner::run(Message message, ChosenAction chosen) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    co_await succeedsOrShowsError(context->screen(), step(message, chosen));
    if (!self) {
        co_return std::nullopt;
    }
    if (const Message* now = context->find(message.id)) {
        co_return *now;
    }
    co_return std::nullopt;
}

// Reply, edit, copy, forward and jump finish without awaiting. Forward does nothing unless the
// host offers it.
QCoro::Task<> MessageActionRunner::step(Message message, ChosenAction chosen) {
    switch (chosen.action) {
        case MessageAction::react:
            co_await react(message, chosen.emoji);
            break;
        case MessageAction::reply:
            composer_->startReply(message);
            break;
        case MessageAction::copy:
            QApplication::clipboard()->setText(message.text);
            snack(context_->screen(), t(u"Copied — paste it anywhere."_s));
            break;
        case MessageAction::share:
            co_await shareOut(message);
            break;
        case MessageAction::forward:
            if (context_->offers(ChatScreenHost::Feature::forward)) {
                context_->host().forward(context_->screen(), message);
            }
            break;
        case MessageAction::star:
            co_await star(message);
            break;
        case MessageAction::edit:
            composer_->startEdit(message);
            break;
        case MessageAction::info:
            co_await info(message);
            break;
        case MessageAction::external:
            co_await external(message);
            break;
        case MessageAction::report:
            co_await report(message);
            break;
        case MessageAction::remove:
            co_await remove(message);
            break;
        case MessageAction::jumpTo:
            emit jumpRequested(message.id);
            break;
    }
}

// Toggles the user's reaction. If any reaction with this emoji is already the user's own, the
// empty text is sent to take it back; otherwise the emoji is sent.
QCoro::Task<> MessageActionRunner::react(Message message, QString emoji) {
    std::shared_ptr<ChatContext> context = context_;
    bool given = false;
    for (const Reaction& r : std::as_const(message.reactions)) {
        given = given || (r.mine && r.emoji == emoji);
    }
    // Sending the empty text takes one's reaction back.
    const QString sent = given ? QString() : emoji;
    Message record = co_await context->service()->react(message.id, sent);
    if (!context->store()) {
        co_return;
    }
    // In secret chats, the text, media name and locked state the device already holds replace
    // those in the server's record before it is stored.
    if (context->secret()) {
        record = record.copyWith(message.text, message.mediaName, std::nullopt, std::nullopt,
                                 message.locked);
    }
    context->store()->replaceMessage(std::move(record));
}

QCoro::Task<> MessageActionRunner::star(Message message) {
    std::shared_ptr<ChatContext> context = context_;
    // The server returns the new starred state. It is applied to the store's current copy of the
    // message rather than the stale argument, so changes made during the await are kept.
    const bool starred = co_await context->service()->star(message.id);
    if (!context->store()) {
        co_return;
    }
    if (const Message* now = context->find(message.id)) {
        context->store()->replaceMessage(
            now->copyWith(std::nullopt, std::nullopt, std::nullopt, starred));
    }
}

// "Delete for everyone" is offered only when `canDeleteForEveryone` allows it at the current UTC
// time. "Delete for me" and "Cancel" are always offered.
QCoro::Task<> MessageActionRunner::remove(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    const bool everyone =
        canDeleteForEveryone(message, context->mine(message), QDateTime::currentDateTimeUtc());
    QList<Choice> choices;
    if (everyone) {
        choices.append({u"everyone"_s, t(u"Delete for everyone"_s), true});
    }
    choices.append({u"me"_s, t(u"Delete for me"_s), true});
    choices.append({u"cancel"_s, t(u"Cancel"_s)});
    const QString title = t(u"Delete message?"_s);
    const auto choice = co_await showDialog(context->screen(), title, QString(), choices);
    // A dismissed dialog (no choice) is treated the same as Cancel.
    if (!self || !choice || *choice == "cancel"_L1) {
        co_return;
    }
    const bool forEveryone = *choice == "everyone"_L1;
    co_await context->service()->deleteMessage(message.id, forEveryone);
    if (!self || !context->store()) {
        co_return;
    }
    // Deleting for everyone resyncs the whole store from the server; deleting for me only drops
    // the local copy.
    if (forEveryone) {
        co_await context->store()->syncNow();
    } else {
        context->store()->removeLocal(context->chatId(), message.id);
    }
}

QCoro::Task<> MessageActionRunner::report(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    const auto reason = co_await askReportReason(context->screen()->window());
    if (!reason || !self || !context->store()) {
        co_return;
    }
    // The server cannot read secret chats, so the user must agree before the text goes along with
    // the report. A dismissed dialog does not equal "send" and therefore stops.
    if (context->secret()) {
        const auto consent = co_await showDialog(
            context->screen(), t(u"Report this message?"_s), reportConsentText(),
            choices2(u"cancel"_s, t(u"Cancel"_s), u"send"_s, t(u"Send report"_s)));
        if (!self || consent != u"send"_s || !context->shown()) {
            co_return;
        }
        co_await context->service()->report(context->chatId(), *reason, message.id, message.text);
    } else {
        co_await context->service()->report(context->chatId(), *reason, message.id);
    }
    if (self && context->shown()) {
        snack(context->screen(), reportedText());
    }
}

// Lists the server's bridges, plus "Share to other apps" when the host offers sharing. The chosen
// bridge then asks for an address and sends the message through the service.
QCoro::Task<> MessageActionRunner::external(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    const QList<Bridge> bridges = co_await context->service()->bridges();
    if (!self || !context->shown()) {
        co_return;
    }
    QWidget* window = context->screen()->window();
    QList<Choice> choices;
    // Each bridge is keyed "bridge:" plus its name. The loop below finds each button by that key
    // to disable bridges that are not enabled yet.
    for (const Bridge& b : bridges) {
        choices.append(
            {u"bridge:"_s + b.name,
             b.label + u"\n"_s + t(b.enabled ? u"Ready"_s : u"Coming soon — use Share for now"_s)});
    }
    const bool share = context->offers(ChatScreenHost::Feature::share);
    if (share) {
        choices.append({u"share"_s, t(u"Share to other apps"_s)});
    }
    QPointer<Overlay> overlay =
        new Overlay(window, Overlay::Place::bottom, t(u"Send outside Tovio"_s), {}, choices);
    overlay->setObjectName(u"externalSheet"_s);
    for (const Bridge& b : bridges) {
        if (auto* button = overlay->panel()->findChild<QPushButton*>(u"bridge:"_s + b.name)) {
            button->setEnabled(b.enabled);
        }
    }
    const auto picked = co_await waitOverlay(overlay);
    if (!picked || !self || !context->shown()) {
        co_return;
    }
    if (*picked == "share"_L1) {
        co_await shareOut(message);
        co_return;
    }
    // Strips the seven-character "bridge:" prefix, so "bridge:x" gives "x".
    const QString name = picked->mid(7);
    Bridge bridge;
    // If several bridges share a name, the last one wins. If none matches, `bridge` stays
    // default-constructed.
    for (const Bridge& b : bridges) {
        if (b.name == name) {
            bridge = b;
        }
    }
    QPointer<Overlay> ask =
        new Overlay(context->screen()->window(), Overlay::Place::centre, bridge.label, {},
                    choices2(u"cancel"_s, t(u"Cancel"_s), u"send"_s, t(u"Send"_s)));
    ask->setObjectName(u"externalAddress"_s);
    auto* field = new QLineEdit(ask->panel());
    field->setObjectName(u"address"_s);
    field->setPlaceholderText(bridge.address.isEmpty() ? t(u"To"_s) : t(bridge.address));
    // The address field goes second in the panel's column, and `refitOverlay` resizes the overlay
    // to make room for it.
    static_cast<QVBoxLayout*>(ask->panel()->layout())->insertWidget(1, field);
    field->show();  // added after the dialog was shown
    refitOverlay(ask, false);
    field->setFocus();
    // The trimmed text is kept in shared storage captured by the lambda, so it can still be read
    // after the overlay and its field are gone.
    auto typed = std::make_shared<QString>();
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [typed](const QString& text) { *typed = text.trimmed(); });
    const auto choice = co_await waitOverlay(ask);
    const QString address = *typed;
    // A blank or whitespace-only address sends nothing, even when Send was pressed.
    if (!self || choice != u"send"_s || address.isEmpty()) {
        co_return;
    }
    const QJsonObject answer =
        co_await context->service()->sendExternal(message.id, bridge.name, address);
    if (self && context->shown()) {
        // Shows the server's "detail" message, translated.
        snack(context->screen(), t(answer.value(u"detail"_s).toString()));
    }
}

// Fetches the delivery receipts and shows one `ReceiptLine` per person in a centred dialog with a
// single Close button.
QCoro::Task<> MessageActionRunner::info(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    const QList<ReceiptRow> rows = co_await context->service()->info(message.id);
    if (!self || !context->shown()) {
        co_return;
    }
    QPointer<Overlay> overlay =
        new Overlay(context->screen()->window(), Overlay::Place::centre, t(u"Message info"_s), {},
                    choices2(u"close"_s, t(u"Close"_s)));
    overlay->setObjectName(u"messageInfo"_s);
    auto* list = new QWidget(overlay->panel());
    list->setObjectName(u"receipts"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    for (const ReceiptRow& row : rows) {
        column->addWidget(new ReceiptLine(row));
    }
    // Inserted second in the panel, like the address field of the bridge dialog.
    static_cast<QVBoxLayout*>(overlay->panel()->layout())->insertWidget(1, list);
    list->show();  // added after the dialog was shown
    refitOverlay(overlay, false);
    co_await waitOverlay(overlay);
}

// Secret chats take the file from the store's `secretFile`. Every other case, including a missing
// store or chat, downloads `mediaUrl` through the API.
QCoro::Task<QByteArray> MessageActionRunner::fileBytes(Message message) {
    std::shared_ptr<ChatContext> context = context_;
    ChatStore* store = context->store();
    const Chat* chat = store ? store->chat(message.chatId) : nullptr;
    if (chat && chat->isSecret()) {
        co_return co_await store->secretFile(message);
    }
    co_return co_await services().api->bytes(message.mediaUrl);
}

// Text-only messages are shared with empty bytes; files are fetched first.
QCoro::Task<> MessageActionRunner::shareOut(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    if (!context->offers(ChatScreenHost::Feature::share)) {
        co_return;
    }
    QByteArray bytes;
    if (!message.mediaUrl.isEmpty()) {
        bytes = co_await fileBytes(message);
        if (!self) {
            co_return;
        }
    }
    context->host().share(context->screen(), message.text, bytes);
}

// Wraps `saveDocument` so that its write failures reach the user as an error.
QCoro::Task<> MessageActionRunner::openDocument(Message message) {
    co_await succeedsOrShowsError(context_->screen(), saveDocument(std::move(message)));
}

// Fetches the file, asks where to save it (defaulting to "document" when the message has no name)
// and writes it out.
QCoro::Task<> MessageActionRunner::saveDocument(Message message) {
    QPointer self(this);
    std::shared_ptr<ChatContext> context = context_;
    const QByteArray bytes = co_await fileBytes(message);
    if (!self || !context->shown()) {
        co_return;
    }
    const QString path = askSavePath(
        context->screen(), message.mediaName.isEmpty() ? u"document"_s : message.mediaName);
    // An empty path means the user cancelled the save dialog.
    if (path.isEmpty()) {
        co_return;
    }
    QFile out(path);
    // Both a failed open and a short write throw, so a partial file is never reported as saved.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the file");
    }
    out.close();
    if (self && context->shown()) {
        snack(context->screen(), t(u"Saved"_s));
    }
}

// Builds one row per person and emoji. The keys r0, r1, ... come from the running row count, which
// keeps each key distinct.
void MessageActionRunner::showReactions(const Message& message) {
    QList<Choice> rows;
    for (const Reaction& r : message.reactions) {
        for (const QString& user : r.by) {
            rows.append(
                {u"r"_s + QString::number(rows.size()), r.emoji + u"   "_s + context_->name(user)});
        }
    }
    auto* overlay = new Overlay(context_->screen()->window(), Overlay::Place::bottom, QString(),
                                QString(), rows);
    overlay->setObjectName(u"reactionsSheet"_s);
    waitOverlay(overlay);
}

// Collects the chat's image and video messages that have a file and are not deleted, expired,
// pending or locked, keeping the chat's order. The gallery then opens on the tapped message.
void MessageActionRunner::openGallery(const Message& message) {
    ChatStore* store = context_->store();
    if (!context_->offers(ChatScreenHost::Feature::gallery) || !store) {
        return;
    }
    const QList<Message>* list = store->messages(context_->chatId());
    QList<Message> items;
    int start = -1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A chat with no message list loops over an empty list.
    for (const Message& m : list ? *list : QList<Message>()) {
        if (m.mediaUrl.isEmpty() ||
            (m.kind != MessageKind::image && m.kind != MessageKind::video) || m.deleted ||
            (m.expiresAt && *m.expiresAt < now) || m.pending || m.locked) {
            continue;
        }
        // For example, with [image A, text B, video C] and C tapped, items become [A, C] and start
        // is 1.
        if (m.id == message.id) {
            start = int(items.size());
        }
        items.append(m);
    }
    // If the tapped message itself was filtered out, the gallery shows only that message.
    if (start < 0) {
        items = {message};
        start = 0;
    }
    context_->host().gallery(context_->screen(), items, start, context_->secret());
}

}  // namespace tovio
