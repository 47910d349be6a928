/*
 * Builds the bottom sheet that forwards a message to several chats: ForwardTargets lists the
 * store's chats and keeps the ticked ids in ticking order, ForwardRowDelegate paints each row, and
 * showForwardSheet waits for the overlay's choice. The send button's count and enabled state
 * follow the model's selectionChanged signal, and forwardTo() calls the server, syncs the store
 * and shows a snackbar.
 */
#include "screens/forward_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_overlays.h"
#include "store/chat_store.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// The sheet takes at most this share of the window's height.
constexpr qreal kSheetHeightShare = 0.7;

// The snackbar counts the chats the server reports as sent, which can differ from the number
// asked; the store sync runs only when a scope exists.
QCoro::Task<> forwardTo(QPointer<QWidget> screen, qint64 messageId, QList<qint64> chats) {
    const QList<qint64> sent = co_await services().service->forward(messageId, chats);
    if (ChatStore* store = services().scope ? services().scope->store() : nullptr) {
        co_await store->syncNow();
    }
    // The snackbar appears only if the screen still exists and is shown after the waits.
    if (Navigator::shows(screen)) {
        snack(screen, t(u"Forwarded"_s) + u" · "_s + QString::number(sent.size()));
    }
}

}  // namespace

// Chats blocked in either direction are left out, so they can never be ticked.
ForwardTargets::ForwardTargets(const QList<Chat>& chats, QObject* parent)
    : QAbstractListModel(parent) {
    for (const Chat& c : chats) {
        if (!c.blocked && !c.blockedMe) {
            chats_.append(c);
        }
    }
}

int ForwardTargets::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(chats_.size());
}

QVariant ForwardTargets::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= chats_.size()) {
        return {};
    }
    const Chat& c = chats_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return c.title;
        case idRole:
            return c.id;
        case tickedRole:
            return selection_.contains(c.id);
        case groupRole:
            return c.isGroup();
        case avatarRole:
            return c.avatar;
        default:
            return {};
    }
}

// removeOne() returns false when the id was not ticked, and then the id is appended, so one call
// ticks or unticks.
void ForwardTargets::toggle(int row) {
    if (row < 0 || row >= chats_.size()) {
        return;
    }
    const qint64 id = chats_[row].id;
    if (!selection_.removeOne(id)) {
        selection_.append(id);
    }
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {tickedRole});
    emit selectionChanged();
}

void ForwardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    using namespace metrics;
    const HudTheme& theme = currentTheme();
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        p.fillRect(r, withOpacity(theme.onSurface, 0.06));
    }
    const bool ticked = index.data(ForwardTargets::tickedRole).toBool();
    // A tick box at the left, vertically centred, then the avatar and the title, each separated by
    // kSpaceM.
    const QRectF box(r.left() + kSpaceS, r.center().y() - kMarkSize / 2.0, kMarkSize, kMarkSize);
    p.setPen(QPen(ticked ? theme.accent : theme.muted, 2));
    p.setBrush(ticked ? theme.accent : Qt::transparent);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadiusSmall, kRadiusSmall);
    if (ticked) {
        paintIcon(p, Icon::check, box.adjusted(3, 3, -3, -3), theme.onAccent);
    }
    const QString title = index.data(Qt::DisplayRole).toString();
    const QRectF avatar(box.right() + kSpaceM, r.center().y() - kForwardAvatar / 2.0,
                        kForwardAvatar, kForwardAvatar);
    paintAvatar(p, avatar, initialsOf(title), title, index.data(ForwardTargets::groupRole).toBool(),
                false, index.data(ForwardTargets::avatarRole).toString());
    p.setPen(theme.onSurface);
    // The title fills the rest of the row up to kSpaceL from the right edge and is elided to fit.
    const QRectF text(avatar.right() + kSpaceM, r.top(), r.right() - avatar.right() - kSpaceL,
                      r.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               option.fontMetrics.elidedText(title, Qt::ElideRight, int(text.width())));
    p.restore();
}

QSize ForwardRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(metrics::kSheetWidth, metrics::kForwardRowHeight);
}

// No ticks gives "Send"; two gives "Send (2)".
QString forwardButtonText(int ticked) {
    return ticked == 0 ? t(u"Send"_s) : t(u"Send"_s) + u" ("_s + QString::number(ticked) + u")"_s;
}

QCoro::Task<> showForwardSheet(QWidget* context, Message message) {
    QPointer<QWidget> screen(context);
    ChatStore* store = services().scope ? services().scope->store() : nullptr;
    if (!screen || !store) {
        co_return;
    }
    QWidget* window = screen->window();
    // A QPointer, so later reads can tell whether the overlay has gone away.
    QPointer<Overlay> overlay = new Overlay(window, Overlay::Place::bottom, {}, {}, {});
    overlay->setObjectName(u"forwardSheet"_s);
    QWidget* panel = overlay->panel();
    auto* targets = new ForwardTargets(store->chats(), overlay);
    // Shared with the selection lambda so the coroutine reads the ticks from its own copy rather
    // than from the model owned by the overlay.
    auto picked = std::make_shared<QList<qint64>>();

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(t(u"Forward to…"_s), panel);
    title->setProperty("role", "titleMedium");
    header->addWidget(title, 1);
    auto* send = new QPushButton(makeChatIcon(ChatIcon::send, &HudTheme::onAccent),
                                 forwardButtonText(0), panel);
    send->setObjectName(u"send"_s);
    send->setProperty("kind", "filled");
    send->setEnabled(false);
    header->addWidget(send);

    auto* list = new QListView(panel);
    list->setObjectName(u"targets"_s);
    list->setModel(targets);
    list->setItemDelegate(new ForwardRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list fits all rows but at most 70% of the window minus the header; with a 1000 px window
    // the cap is 700 minus the header height, and never below zero.
    const int header_height = metrics::kBarHeight + 2 * metrics::kSpaceL;
    const int rows = int(targets->rowCount()) * metrics::kForwardRowHeight;
    list->setFixedHeight(
        std::max(0, std::min(rows, int(window->height() * kSheetHeightShare) - header_height)));

    QObject::connect(list, &QListView::clicked, targets,
                     [targets](const QModelIndex& index) { targets->toggle(index.row()); });
    // Activation, as from the keyboard, toggles the same way as a click.
    QObject::connect(list, &QListView::activated, targets,
                     [targets](const QModelIndex& index) { targets->toggle(index.row()); });
    QObject::connect(targets, &ForwardTargets::selectionChanged, send, [targets, send, picked] {
        *picked = targets->selection();
        send->setText(forwardButtonText(int(picked->size())));
        send->setEnabled(!picked->isEmpty());
    });
    QObject::connect(send, &QPushButton::clicked, overlay,
                     [o = overlay.data()] { o->choose(u"send"_s); });

    // The panel already has a vertical layout; header, spacing and list are inserted at its top in
    // that order.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    column->insertLayout(0, header);
    column->insertSpacing(1, metrics::kSpaceM);
    column->insertWidget(2, list);
    title->show();
    send->show();
    list->show();
    refitOverlay(overlay, true);
    list->setFocus();

    const auto choice = co_await waitOverlay(overlay);
    const QList<qint64> chosen = *picked;
    // Nothing is sent unless "send" was chosen with at least one chat ticked and the screen is
    // still shown.
    if (choice != u"send"_s || chosen.isEmpty() || !Navigator::shows(screen)) {
        co_return;
    }
    co_await succeedsOrShowsError(screen, forwardTo(screen, message.id, chosen));
}

}  // namespace tovio
