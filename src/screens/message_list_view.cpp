#include "screens/message_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "screens/bubble_delegate.h"
#include "screens/message_list_model.h"

namespace tovio {

MessageListView::MessageListView(MessageListModel* model, BubbleDelegate* delegate, QWidget* parent)
    : QListView(parent), model_(model), delegate_(delegate) {
    setModel(model_);
    setItemDelegate(delegate_);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that its arrival never changes the width rows are laid out for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    verticalScrollBar()->setSingleStep(24);
    refine_.setInterval(0);
    connect(&refine_, &QTimer::timeout, this, [this] {
        if (delegate_->refine(kRefineRows)) {
            relayoutKeepingBottom();
        }
        if (delegate_->refined()) {
            refine_.stop();
        }
    });
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        if (moved_ || pressRow_ < 0) {
            return;
        }
        held_ = true;
        if (onActions && pressHit_.part != MessageBubble::Part::none) {
            onActions(idAt(pressRow_));
        }
    });
}

qint64 MessageListView::idAt(int row) const {
    return row >= 0 && row < model_->rowCount() ? model_->row(row).id : 0;
}

int MessageListView::fromBottom() const {
    const auto* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

void MessageListView::setFromBottom(int distance) {
    auto* bar = verticalScrollBar();
    bar->setValue(std::max(0, bar->maximum() - distance));
}

void MessageListView::relayoutKeepingBottom() {
    const int distance = fromBottom();
    doItemsLayout();
    setFromBottom(distance);
}

void MessageListView::startRefining() {
    delegate_->restartRefine();
    refine_.start();
}

void MessageListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintRows(painter, event->rect());
    painter.end();
    if (delegate_->takeCorrected()) {
        QTimer::singleShot(0, this, [this] { relayoutKeepingBottom(); });
    }
}

void MessageListView::doItemsLayout() {
    QListView::doItemsLayout();
    const int count = model_->rowCount();
    tops_.resize(size_t(count) + 1);
    QStyleOptionViewItem option;
    int y = 0;
    for (int row = 0; row < count; ++row) {
        tops_[size_t(row)] = y;
        y += delegate_->sizeHint(option, model_->index(row, 0)).height();
    }
    tops_[size_t(count)] = y;
}

void MessageListView::paintRows(QPainter& painter, const QRect& area) {
    const int count = model_->rowCount();
    if (tops_.size() != size_t(count) + 1) {
        // Not laid out since the rows changed: ask the view.
        for (int row = 0; row < count; ++row) {
            const QRect rect = visualRect(model_->index(row, 0));
            if (rect.intersects(area)) {
                delegate_->paintRow(painter, rect, row);
            }
        }
        return;
    }
    // Only the rows in the damaged area, found by bisection, each painted straight from the
    // delegate's kept pictures.
    const int offset = verticalOffset();
    const int top = area.top() + offset;
    const int bottom = area.bottom() + offset;
    auto first = std::upper_bound(tops_.begin(), tops_.end(), top);
    int row = std::max(0, int(first - tops_.begin()) - 1);
    const int width = viewport()->width();
    for (; row < count && tops_[size_t(row)] <= bottom; ++row) {
        const QRect rect(0, tops_[size_t(row)] - offset, width,
                         tops_[size_t(row) + 1] - tops_[size_t(row)]);
        delegate_->paintRow(painter, rect, row);
    }
}

std::pair<qint64, MessageBubble::Hit> MessageListView::hitAt(QPoint point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        return {0, {}};
    }
    const QRect rect = visualRect(index);
    MessageBubble* b = delegate_->bubble(index.row(), delegate_->rowWidth());
    if (!b) {
        return {idAt(index.row()), {}};
    }
    return {b->id(), b->hitTest(QPointF(point - rect.topLeft()))};
}

void MessageListView::resetGesture() {
    hold_.stop();
    pressRow_ = -1;
    held_ = moved_ = swiping_ = selecting_ = false;
    delegate_->setSwipe(0, 0);
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    resetGesture();
    setFocus(Qt::MouseFocusReason);
    pressAt_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressAt_);
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    pressRow_ = index.row();
    pressHit_ = hitAt(pressAt_).second;
    if (pressHit_.part == MessageBubble::Part::text ||
        pressHit_.part == MessageBubble::Part::link) {
        selectedId_ = idAt(pressRow_);
        anchor_ = pressHit_.position;
        selection_ = {anchor_, anchor_};
        delegate_->setSelection(selectedId_, selection_);
    } else {
        selectedId_ = 0;
        delegate_->clearSelection();
    }
    viewport()->update();
    hold_.start();
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        const auto hit = hitAt(event->position().toPoint()).second;
        viewport()->setCursor(hit.part == MessageBubble::Part::link ||
                                      hit.part == MessageBubble::Part::media ||
                                      hit.part == MessageBubble::Part::document ||
                                      hit.part == MessageBubble::Part::quote ||
                                      hit.part == MessageBubble::Part::reactions
                                  ? Qt::PointingHandCursor
                              : hit.part == MessageBubble::Part::text ? Qt::IBeamCursor
                                                                      : Qt::ArrowCursor);
        return;
    }
    const QPoint delta = event->position().toPoint() - pressAt_;
    if (!moved_ && delta.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    moved_ = true;
    hold_.stop();
    const qint64 id = idAt(pressRow_);
    if (selectedId_ && !swiping_) {
        selecting_ = true;
        const QRect rect = visualRect(model_->index(pressRow_));
        if (MessageBubble* b = delegate_->bubble(pressRow_, delegate_->rowWidth())) {
            const QPointF local = event->position() - rect.topLeft() - b->textOrigin();
            const int pos = b->text().positionAt(local);
            selection_ = {std::min(anchor_, pos), std::max(anchor_, pos)};
            delegate_->setSelection(selectedId_, selection_);
            viewport()->update();
        }
        return;
    }
    if (!swiping_ && delta.x() > std::abs(delta.y()) && canReply && canReply(id)) {
        swiping_ = true;
    }
    if (swiping_) {
        delegate_->setSwipe(id, std::clamp(qreal(delta.x()), 0.0, qreal(kSwipeReply) * 1.5));
        viewport()->update();
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    const qint64 id = idAt(pressRow_);
    if (pressRow_ < 0 || event->button() != Qt::LeftButton) {
        resetGesture();
        QListView::mouseReleaseEvent(event);
        return;
    }
    if (held_) {
        resetGesture();
        return;
    }
    if (swiping_) {
        const int dx = event->position().toPoint().x() - pressAt_.x();
        resetGesture();
        viewport()->update();
        if (dx >= kSwipeReply && onReply) {
            onReply(id);
        }
        return;
    }
    if (selecting_) {
        const bool empty = selection_.first == selection_.second;
        pressRow_ = -1;
        selecting_ = false;
        if (empty) {
            selectedId_ = 0;
            delegate_->clearSelection();
        }
        return;
    }
    const MessageBubble::Hit hit = pressHit_;
    resetGesture();
    selectedId_ = 0;
    delegate_->clearSelection();
    viewport()->update();
    switch (hit.part) {
        case MessageBubble::Part::link:
            if (onLink) {
                onLink(hit.link);
            }
            break;
        case MessageBubble::Part::quote:
            if (onQuote) {
                onQuote(id);
            }
            break;
        case MessageBubble::Part::media:
            if (onOpen) {
                onOpen(id);
            }
            break;
        case MessageBubble::Part::document:
            if (onDocument) {
                onDocument(id);
            }
            break;
        case MessageBubble::Part::reactions:
            if (onReactions) {
                onReactions(id);
            }
            break;
        default:
            break;
    }
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the whole text of a bubble.
    const auto [id, hit] = hitAt(event->position().toPoint());
    if (hit.part == MessageBubble::Part::text || hit.part == MessageBubble::Part::link) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (MessageBubble* b = delegate_->bubble(index.row(), delegate_->rowWidth())) {
            selectedId_ = id;
            selection_ = {0, int(b->text().text().size())};
            delegate_->setSelection(id, selection_);
            viewport()->update();
        }
    }
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    resetGesture();
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->pos()
                          : visualRect(currentIndex()).center();
    const auto [id, hit] = hitAt(at);
    if (id != 0 && hit.part != MessageBubble::Part::none && onActions) {
        onActions(id);
    }
}

QString MessageListView::selectedText() const {
    if (!selectedId_ || selection_.first == selection_.second) {
        return {};
    }
    const int row = model_->rowOf(selectedId_);
    if (row < 0) {
        return {};
    }
    MessageBubble* b = delegate_->bubble(row, delegate_->rowWidth());
    if (!b) {
        return {};
    }
    return b->text().text().mid(selection_.first, selection_.second - selection_.first);
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) {
            QApplication::clipboard()->setText(text);
        }
        return;
    }
    QListView::keyPressEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    const int distance = fromBottom();
    delegate_->setWindowWidth(window()->width());
    QListView::resizeEvent(event);
    delegate_->setRowWidth(viewport()->width());
    doItemsLayout();
    setFromBottom(distance);
    startRefining();
}

}  // namespace tovio
