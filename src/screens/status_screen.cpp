/*
 * Fetches the status board from the chat service, turns it into list rows and sends taps to the
 * viewer or to the posting flow. A stacked layout shows a spinner until the first load ends and
 * the list from then on. Every load refills the model through showRows, which also runs on a
 * language change. view, add and postMedia reload after their page closes or after the post
 * succeeds. Each coroutine checks after every await that the screen still exists and is still
 * shown before it touches its state.
 */
#include "screens/status_screen.h"

#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/status_list_model.h"
#include "screens/status_row_delegate.h"
#include "screens/status_viewer.h"
#include "screens/text_status_composer.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/pickers.h"
#include "widgets/status_look.h"

namespace tovio {

StatusScreen::StatusScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusTab"));
    // This single default colour is what the text composer gets until a load brings the server's
    // list.
    colours_ = {QString::fromLatin1(kDefaultStatusColour)};
    body_ = new QStackedLayout(this);
    // Index 0 is the spinner, which showRows selects while loading_ is true.
    body_->addWidget(centredSpinner());
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("statusList"));
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    model_ = new StatusListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(new StatusRowDelegate(list_));
    // clicked gives no position, so the cursor is mapped into the viewport to tell a tap on the
    // Add button from a tap on the rest of the row.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        tapRow(index.row(), list_->viewport()->mapFromGlobal(QCursor::pos()));
    });
    // Keyboard activation passes no point. The default (0, 0) lies at the row's left, outside the
    // Add button, so on one's own row with updates it opens the viewer.
    connect(list_, &QListView::activated, this,
            [this](const QModelIndex& index) { tapRow(index.row()); });
    body_->addWidget(list_);
    // Rows hold translated text, so a new language rebuilds them.
    connect(&appLang(), &AppLang::changed, this, &StatusScreen::showRows);
}

void StatusScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The tab loads when it is first shown, not while the shell is only being built.
    if (!started_) {
        started_ = true;
        reload();
    }
}

void StatusScreen::keyPressEvent(QKeyEvent* event) {
    // The returned task is not awaited; the load runs on its own.
    if (event->key() == Qt::Key_F5) {
        reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> StatusScreen::reload() {
    return load();
}

QCoro::Task<> StatusScreen::load() {
    QPointer<StatusScreen> self(this);
    // The error is kept and handled only after the check below, so nothing is shown on a screen
    // that went away during the request.
    std::exception_ptr failure;
    StatusBoard board;
    try {
        board = co_await services().service->status();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    // loading_ is never set back to true, so later reloads keep the list visible instead of the
    // spinner.
    loading_ = false;
    if (failure) {
        // On failure the previous mine_ and others_ are shown again; after a failed first load
        // both are empty.
        showRows();
        emit loaded();
        co_await showApiError(QPointer<QWidget>(self.data()), failure);
        co_return;
    }
    mine_ = board.mine;
    others_ = board.others;
    // When the server sends no colours, the earlier ones are kept.
    if (!board.colours.isEmpty()) {
        colours_ = board.colours;
    }
    showRows();
    emit loaded();
}

void StatusScreen::showRows() {
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    model_->setRows(statusRows(mine_, others_));
    body_->setCurrentWidget(list_);
}

void StatusScreen::tapRow(int index, const QPoint& pos) {
    if (index < 0 || index >= model_->rowCount()) {
        return;
    }
    const StatusRow& row = model_->row(index);
    // One's own row acts only once a group has been loaded. Without updates any tap starts a post;
    // with updates only a tap on the Add button does, and the rest of the row opens the viewer.
    if (row.kind == StatusRow::Kind::mine && mine_) {
        const QRect rect = list_->visualRect(model_->index(index));
        if (!row.hasUpdates || StatusRowDelegate::addButtonRect(rect).contains(pos)) {
            add();
        } else {
            view(*mine_, true);
        }
    } else if (row.kind == StatusRow::Kind::person && row.group >= 0 &&
               row.group < others_.size()) {
        view(others_[row.group], false);
    }
}

// The group is taken by value, so a reload while the viewer is open does not change it.
QCoro::Task<> StatusScreen::view(StatusGroup group, bool mine) {
    QPointer<StatusScreen> self(this);
    auto* nav = Navigator::of(this);
    if (!nav || group.items.isEmpty()) {
        co_return;
    }
    co_await nav->pushForResult(new StatusViewer(std::move(group), mine));
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    // The reload after the viewer closes picks up the server's new state.
    co_await load();
}

QCoro::Task<> StatusScreen::add() {
    QPointer<StatusScreen> self(this);
    // Another post is refused while a media post is still running.
    if (posting_) {
        co_return;
    }
    const QList<Choice> choices = {{QStringLiteral("text"), t(QStringLiteral("Text"))},
                                   {QStringLiteral("media"), t(QStringLiteral("Photo or video"))}};
    const std::optional<QString> chosen = co_await showSheet(this, choices);
    if (!self || !Navigator::shows(self) || !chosen) {
        co_return;
    }
    if (*chosen == QLatin1String("text")) {
        auto* nav = Navigator::of(this);
        if (!nav) {
            co_return;
        }
        const QVariant posted = co_await nav->pushForResult(new TextStatusComposer(colours_));
        // When the composer's result is not true, the flow ends with no message and no reload.
        if (!self || !Navigator::shows(self) || !posted.toBool()) {
            co_return;
        }
        snack(this, t(QStringLiteral("Status shared — it disappears after 24 hours.")));
        co_await load();
        co_return;
    }
    // Only the first picked file is posted.
    const QList<UploadFile> files = pickMedia(this, false, true);
    if (files.isEmpty()) {
        co_return;
    }
    co_await postMedia(files.first());
}

QCoro::Task<> StatusScreen::postMedia(UploadFile file) {
    QPointer<StatusScreen> self(this);
    // Set before the request, so add() refuses another post until this one ends.
    posting_ = true;
    std::exception_ptr failure;
    try {
        co_await services().service->postMediaStatus(std::move(file));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    posting_ = false;
    if (failure) {
        co_await showApiError(QPointer<QWidget>(self.data()), failure);
        co_return;
    }
    snack(this, t(QStringLiteral("Status shared — it disappears after 24 hours.")));
    co_await load();
}

}  // namespace tovio
