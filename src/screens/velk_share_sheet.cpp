/*
 * Prepares a share for sending and lets the user pick its target chats. shareKindOf and
 * shareSummary turn the shared files and text into a media kind and a summary line. ShareChatModel
 * lists the store's chats that are not blocked either way and keeps the ticked ids; ShareSheet
 * shows a header with the send button, the summary and a stack that switches between the list, an
 * "empty" label and a spinner. showShareInSheet puts the sheet in a bottom overlay, waits for it
 * to close, sends the text and then each file to every chosen chat one after another, and reports
 * the result.
 */
#include "screens/velk_share_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

#include "i18n/i18n.h"
#include "screens/chat_overlays.h"
#include "store/chat_store.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/velk_icons.h"

namespace tovio {

namespace {

// Used only when the MIME type does not already say image or video.
const QStringList kImageExtensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                      QStringLiteral("png"),  QStringLiteral("gif"),
                                      QStringLiteral("webp"), QStringLiteral("heic")};
const QStringList kVideoExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"),
                                      QStringLiteral("mkv"), QStringLiteral("webm"),
                                      QStringLiteral("3gp"), QStringLiteral("m4v")};

// One chat of the sheet: the check box, the avatar and the title.
class ShareRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row has the same height and spans the view's width, which suits setUniformItemSizes on
    // the list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), metrics::kShareRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& theme = currentTheme();
        const QRect rect = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            p->fillRect(rect, withOpacity(theme.accent, 0.08));
        }
        const int mark = metrics::kMarkSize;
        const int middle = rect.top() + rect.height() / 2;
        const bool ticked = index.data(ShareChatModel::tickedRole).toBool();
        // The check box starts kSpaceL in from the left and is centred vertically on the row.
        const QRectF box(rect.left() + metrics::kSpaceL, middle - mark / 2.0, mark, mark);
        p->setPen(ticked ? Qt::NoPen : QPen(theme.muted, 2));
        p->setBrush(ticked ? QBrush(theme.accent) : QBrush(Qt::NoBrush));
        // Inset by one pixel so the 2-pixel outline stays inside the box.
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), metrics::kRadiusSmall,
                           metrics::kRadiusSmall);
        if (ticked) {
            QPen tick(theme.onAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(tick);
            p->setBrush(Qt::NoBrush);
            const QPointF o = box.topLeft();
            // The tick's points are fractions of the box size. A 20-pixel box puts them at (5,
            // 10), (8.6, 13.6) and (15, 6.4) from its top-left corner.
            p->drawPolyline(QPolygonF({o + QPointF(mark * 0.25, mark * 0.5),
                                       o + QPointF(mark * 0.43, mark * 0.68),
                                       o + QPointF(mark * 0.75, mark * 0.32)}));
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        const int avatarLeft = int(box.right()) + metrics::kSpaceL;
        const QRectF avatar(avatarLeft, middle - metrics::kShareAvatar / 2.0, metrics::kShareAvatar,
                            metrics::kShareAvatar);
        paintAvatar(*p, avatar, initialsOf(title), title,
                    index.data(ShareChatModel::groupRole).toBool(), false,
                    index.data(ShareChatModel::avatarRole).toString());
        // Restoring and saving again clears whatever pen, brush or hints paintAvatar left before
        // the title is drawn.
        p->restore();
        p->save();
        p->setPen(theme.onSurface);
        p->setFont(option.font);
        // The title runs from kSpaceM past the avatar to kSpaceL before the row's right edge. It
        // is elided on the right to fit that width.
        const QRect text(int(avatar.right()) + metrics::kSpaceM, rect.top(),
                         rect.right() - int(avatar.right()) - metrics::kSpaceM - metrics::kSpaceL,
                         rect.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(option.font).elidedText(title, Qt::ElideRight, text.width()));
        p->restore();
    }
};

// Runs `again` after each resize of the window it watches.
struct Refit : QObject {
    std::function<void()> again;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // Queued so the refit runs after the resize has been handled and the window reports
            // its new height. Returning false leaves the event for the window.
            QMetaObject::invokeMethod(
                this, [this] { again(); }, Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

// The MIME prefix is checked before the extension, and image before video. Anything that matches
// neither is sent as a document.
QString shareKindOf(const VelkSharedFile& file) {
    if (file.mime.startsWith(QLatin1String("image/")) ||
        VelkSharedFile::hasExtension(file.name, kImageExtensions)) {
        return QStringLiteral("image");
    }
    if (file.mime.startsWith(QLatin1String("video/")) ||
        VelkSharedFile::hasExtension(file.name, kVideoExtensions)) {
        return QStringLiteral("video");
    }
    return QStringLiteral("document");
}

// Two files and the text " hi " give "2 files · hi". One file and blank text give just the file's
// name, and no files with blank text give an empty string.
QString shareSummary(const VelkShare& share) {
    QStringList parts;
    if (share.files.size() == 1) {
        parts << share.files.first().name;
    } else if (share.files.size() > 1) {
        parts << QString::number(share.files.size()) + QLatin1Char(' ') +
                     t(QStringLiteral("files"));
    }
    const QString text = share.text.trimmed();
    if (!text.isEmpty()) {
        parts << text;
    }
    return parts.join(QStringLiteral(" · "));
}

ShareChatModel::ShareChatModel(ChatStore* store, QObject* parent)
    : QAbstractListModel(parent), store_(store) {
    if (store) {
        connect(store, &ChatStore::changed, this, &ShareChatModel::reload);
    }
    reload();
}

// A reset rebuilds every row. picked_ is left as it is, so ticks on chats that are still listed
// survive a store change.
void ShareChatModel::reload() {
    beginResetModel();
    rows_.clear();
    if (store_) {
        for (const Chat& chat : store_->chats()) {
            if (chat.blocked || chat.blockedMe) {
                continue;
            }
            rows_.append(Row{chat.id, chat.title, chat.avatar, chat.isGroup()});
        }
    }
    endResetModel();
}

int ShareChatModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ShareChatModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.title;
        case idRole:
            return row.id;
        case tickedRole:
            // The tick is worked out from picked_ on each call rather than stored in the row.
            return picked_.contains(row.id);
        case groupRole:
            return row.group;
        case avatarRole:
            return row.avatar;
        default:
            return {};
    }
}

void ShareChatModel::toggle(int row) {
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    const qint64 id = rows_[row].id;
    // removeOne reports whether the id was ticked. Otherwise the id is appended at the end, which
    // keeps ticks in the order they were made.
    if (!picked_.removeOne(id)) {
        picked_.append(id);
    }
    // Only the tick of this row is repainted. pickedChanged lets the sheet update the send button.
    emit dataChanged(index(row), index(row), {tickedRole});
    emit pickedChanged();
}

ShareSheet::ShareSheet(ChatStore* store, const VelkShare& share, QWidget* parent)
    : QWidget(parent), store_(store), model_(new ShareChatModel(store, this)) {
    setObjectName(QStringLiteral("shareSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics::kSpaceS);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(t(QStringLiteral("Send to…")));
    title->setProperty("role", "titleMedium");
    header->addWidget(title, 1);
    send_ = new QPushButton;
    send_->setObjectName(QStringLiteral("shareSend"));
    send_->setProperty("kind", "filled");
    send_->setIcon(velkIcon(VelkIcon::send, &HudTheme::onAccent));
    send_->setAutoDefault(false);
    header->addWidget(send_);
    column->addLayout(header);

    auto* about = new QHBoxLayout;
    about->addWidget(
        new IconLabel(velkIcon(share.files.isEmpty() ? VelkIcon::notes : VelkIcon::attachment,
                               &HudTheme::muted),
                      metrics::kIconSmall),
        0, Qt::AlignTop);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("shareSummary"));
    summary_->setProperty("role", "muted");
    summary_->setWordWrap(true);
    // At most two lines, cut with an ellipsis.
    const QString line = shareSummary(share);
    const QFontMetrics fm(summary_->font());
    // Width available to the summary: the sheet's width less two kSpaceXl margins and the icon.
    const int lineWidth = metrics::kSheetWidth - 2 * metrics::kSpaceXl - metrics::kIconSmall;
    QString shown = line;
    // Measures the wrapped text in a tall box. When it needs more than two lines, it is cut to
    // about two lines' width less four average characters, as a margin for word-wrap breaks. The
    // full text stays in the tooltip.
    if (fm.boundingRect(QRect(0, 0, lineWidth, 10000), Qt::TextWordWrap, line).height() >
        2 * fm.lineSpacing()) {
        shown = fm.elidedText(line, Qt::ElideRight, 2 * lineWidth - fm.averageCharWidth() * 4);
    }
    summary_->setText(shown);
    summary_->setToolTip(line);
    // Two lines plus 2 pixels, so a third wrapped line cannot show.
    summary_->setMaximumHeight(2 * fm.lineSpacing() + 2);
    about->addWidget(summary_, 1);
    column->addLayout(about);

    body_ = new QStackedLayout;
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("shareChats"));
    list_->setModel(model_);
    list_->setItemDelegate(new ShareRowDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAccessibleName(t(QStringLiteral("Send to…")));
    // A click anywhere on a row toggles it; editing is switched off above.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { model_->toggle(index.row()); });
    body_->addWidget(list_);
    empty_ = new QLabel(t(QStringLiteral("No chats yet")));
    empty_->setObjectName(QStringLiteral("shareEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("role", "muted");
    body_->addWidget(empty_);
    // The stack's pages in order: the list, the empty label and the spinner. refresh() picks which
    // one shows.
    spinner_ = centredSpinner();
    body_->addWidget(spinner_);
    column->addLayout(body_, 1);

    connect(model_, &ShareChatModel::pickedChanged, this, &ShareSheet::refresh);
    // A reset happens when the store changes, so this switches from the spinner to the list or the
    // empty label once chats arrive.
    connect(model_, &QAbstractItemModel::modelReset, this, &ShareSheet::refresh);
    connect(send_, &QPushButton::clicked, this, [this] {
        // The button is also disabled when nothing is ticked; this check keeps an empty list from
        // being sent.
        if (!model_->picked().isEmpty()) {
            emit sendPressed(model_->picked());
        }
    });
    refresh();
}

// A linear scan over the rows by id; the first match is toggled.
bool ShareSheet::toggleChat(qint64 id) {
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->index(row).data(ShareChatModel::idRole).toLongLong() == id) {
            model_->toggle(row);
            return true;
        }
    }
    return false;
}

void ShareSheet::refresh() {
    const auto count = model_->picked().size();
    QString label = t(QStringLiteral("Send"));
    if (count > 0) {
        label += QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    }
    send_->setText(label);
    send_->setAccessibleName(label);
    send_->setEnabled(count > 0);
    // With no rows, the sheet shows "No chats yet" only once the store has loaded. A store still
    // loading, or one already gone, keeps the spinner.
    if (model_->rowCount() > 0) {
        body_->setCurrentWidget(list_);
    } else {
        body_->setCurrentWidget(store_ && store_->loaded() ? empty_ : spinner_);
    }
}

QCoro::Task<> showShareInSheet(QPointer<QWidget> context, QPointer<ChatStore> store,
                               VelkShare share, std::function<void(qint64)> onOpen) {
    // Both pointers are guarded; either may already be destroyed when the coroutine starts.
    if (!context || !store) {
        co_return;
    }
    QWidget* window = context->window();
    // Held in a QPointer because the overlay can be destroyed while the coroutine is suspended.
    QPointer<Overlay> overlay = new Overlay(window, Overlay::Place::bottom, {}, {}, {});
    overlay->setObjectName(QStringLiteral("shareSheetLayer"));
    auto* sheet = new ShareSheet(store, share);
    // Relies on the overlay's panel having a QVBoxLayout.
    auto* panelColumn = static_cast<QVBoxLayout*>(overlay->panel()->layout());
    panelColumn->addWidget(sheet, 1);
    // Shown now rather than from the event loop, so that the panel's size counts it.
    sheet->show();
    // Sets the sheet's height to kShareSheetPct percent of the window's height less the panel's
    // top and bottom margins, never below 0. An 800-pixel window at 60 percent with margins of 16
    // and 16 gives 448.
    const auto fit = [window, panel = overlay->panel(), sheet] {
        const int margins =
            panel->layout()->contentsMargins().top() + panel->layout()->contentsMargins().bottom();
        sheet->setFixedHeight(
            std::max(0, window->height() * metrics::kShareSheetPct / 100 - margins));
    };
    fit();
    refitOverlay(overlay, true);
    // Shared so that the button's lambda and this coroutine see the same list after the overlay
    // closes.
    auto chosen = std::make_shared<QList<qint64>>();
    QObject::connect(sheet, &ShareSheet::sendPressed, overlay,
                     [overlay, chosen](const QList<qint64>& chats) {
                         *chosen = chats;
                         if (overlay) {
                             overlay->choose(QStringLiteral("send"));
                         }
                     });
    // A resized window gives the sheet its share of the new height.
    auto* watcher = new Refit;
    // Parented to the overlay so it is deleted with it, which also ends its filtering of the
    // window.
    watcher->setParent(overlay);
    watcher->again = [overlay, fit] {
        if (overlay) {
            fit();
            refitOverlay(overlay, true);
        }
    };
    window->installEventFilter(watcher);

    // Sending goes ahead only when "send" closed the overlay, at least one chat was chosen, and
    // the context still exists and is shown by the navigator.
    const std::optional<QString> picked = co_await waitOverlay(overlay);
    if (picked != QStringLiteral("send") || chosen->isEmpty() || !context || !store ||
        !Navigator::shows(context)) {
        co_return;
    }
    const QString text = share.text.trimmed();
    std::optional<QString> error;
    // Chats are served one at a time: the text first, then each file. After the first error,
    // nothing more is sent to any chat, though the loops still run to the end. The store is
    // checked after each await because it may be destroyed in the meantime.
    for (const qint64 chatId : *chosen) {
        if (!text.isEmpty() && !error) {
            auto sent = store->sendText(chatId, text);
            error = co_await sent;
            if (!store) {
                co_return;
            }
        }
        for (const VelkSharedFile& file : share.files) {
            const QString kind = shareKindOf(file);
            if (error) {
                break;
            }
            UploadFile upload;
            upload.name = file.name;
            upload.path = file.path;
            auto sent = store->sendFile(chatId, upload, kind);
            error = co_await sent;
            if (!store) {
                co_return;
            }
        }
    }
    // The awaits may outlast the screen, so nothing is reported unless it is still shown.
    if (!context || !Navigator::shows(context)) {
        co_return;
    }
    // An error is reported on its own. A single chat is opened through onOpen, and several give a
    // count, for example "Sent · 3".
    if (error) {
        snack(context, t(*error));
    } else if (chosen->size() == 1) {
        if (onOpen) {
            onOpen(chosen->first());
        }
    } else {
        snack(context,
              t(QStringLiteral("Sent")) + QStringLiteral(" · ") + QString::number(chosen->size()));
    }
}

}  // namespace tovio
