/*
 * Lays message rows out itself and turns pointer gestures on painted bubbles into calls. tops_
 * holds the running top of every row plus the end of the last, built from the delegate's
 * rowHeight. rowAt, visualRect, indexAt and paintRows all index or bisect that vector. Model
 * signals patch tops_ in place on insert, remove and look changes, and shift the scroll value so
 * rows already in view keep their screen position, or follow the newest end when the view sat at
 * the bottom. A reset or a width change makes laidOut() false, and the next layout rebuilds every
 * row. Press, move and release share the gesture fields and the hold timer to tell a long press, a
 * swipe, a text drag and a tap apart, then call the std::function hooks with the message id.
 */
#include "screens/message_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "screens/bubble_delegate.h"
#include "screens/message_list_model.h"

namespace tovio {

MessageListView::MessageListView(MessageListModel* model, BubbleDelegate* delegate, QWidget* parent)
    : QAbstractItemView(parent), model_(model), delegate_(delegate) {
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
    // The page's background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = viewport()->palette();
    clear.setBrush(QPalette::Base, Qt::transparent);
    clear.setBrush(QPalette::Window, Qt::transparent);
    viewport()->setPalette(clear);
    verticalScrollBar()->setSingleStep(24);
    // The scroll value for a removal is worked out before the rows go, but it can only be applied
    // once the model has dropped them. updateGeometries first shrinks the range so setValue clamps
    // against the new maximum. std::exchange empties the optional so a later removal does not
    // reapply a stale value.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (afterRemoval_) {
            updateGeometries();
            verticalScrollBar()->setValue(*std::exchange(afterRemoval_, std::nullopt));
        }
        viewport()->update();
    });
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    // Fires kHoldMs after a press unless the pointer moved or the gesture was reset. held_ makes
    // the following release do nothing else, and actions open only if the press landed on some
    // part of a bubble.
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

// Rows outside the model, including the -1 of no press, give 0, which callers treat as no message.
qint64 MessageListView::idAt(int row) const {
    return row >= 0 && row < model_->rowCount() ? model_->row(row).id : 0;
}

// The scroll distance left to the newest end, e.g. maximum 1000 and value 700 give 300.
int MessageListView::fromBottom() const {
    const auto* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

// Floors at 0 when the content is now shorter than the distance, e.g. maximum 200 and distance 300
// put the view at the top.
void MessageListView::setFromBottom(int distance) {
    auto* bar = verticalScrollBar();
    bar->setValue(std::max(0, bar->maximum() - distance));
}

// The distance is read before the heights change. layOutRows runs unconditionally, so it rebuilds
// even when laidOut() would report the layout as current.
void MessageListView::relayoutKeepingBottom() {
    const int distance = fromBottom();
    layOutRows();
    doItemsLayout();
    setFromBottom(distance);
}

// The layout counts only if it has one entry per row plus the end, and both widths match those it
// was built for. A cleared tops_ or a resize therefore forces a full layout.
bool MessageListView::laidOut() const {
    return tops_.size() == size_t(model_->rowCount()) + 1 && laidWidth_ == delegate_->rowWidth() &&
           laidWindow_ == delegate_->windowWidth();
}

// Heights 40, 60 and 30 give tops_ {0, 40, 100, 130}, so contentHeight is 130.
void MessageListView::layOutRows() {
    const int count = model_->rowCount();
    tops_.resize(size_t(count) + 1);
    int y = 0;
    for (int row = 0; row < count; ++row) {
        tops_[size_t(row)] = y;
        y += delegate_->rowHeight(row);
    }
    tops_[size_t(count)] = y;
    laidWidth_ = delegate_->rowWidth();
    laidWindow_ = delegate_->windowWidth();
    ++layouts_;
}

void MessageListView::doItemsLayout() {
    if (!laidOut()) {
        layOutRows();
    }
    QAbstractItemView::doItemsLayout();
}

// Rows and ids may all be different after a reset, so the layout, any gesture in progress and the
// selection are dropped. The next layout places every row.
void MessageListView::reset() {
    QAbstractItemView::reset();
    tops_.clear();
    resetGesture();
    setSelected(0, {0, 0});
}

// Content 130 high in a viewport 100 high gives the range 0 to 30. Content shorter than the
// viewport gives 0 to 0.
void MessageListView::updateGeometries() {
    auto* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, contentHeight() - page));
    // Nothing of the base class's applies: no editors, no header, nothing fetched on demand.
}

int MessageListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Only the pixels move. Row positions follow because verticalOffset reads the scroll bar value.
void MessageListView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

// upper_bound finds the first top greater than y, and the row before it contains y. With tops_ {0,
// 40, 100, 130}, y 40 stops at 100 and gives row 1, while y 39 gives row 0. Heights at or past the
// end are rejected first, so the last entry is never returned.
int MessageListView::rowAt(int y) const {
    if (!laidOut() || y < 0 || y >= contentHeight()) {
        return -1;
    }
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return int(after - tops_.begin()) - 1;
}

// An empty rect means the layout is not ready. scrollTo relies on that to do nothing.
QRect MessageListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || !laidOut() || index.row() >= model_->rowCount()) {
        return {};
    }
    const size_t row = size_t(index.row());
    return QRect(0, tops_[row] - verticalOffset(), viewport()->width(),
                 tops_[row + 1] - tops_[row]);
}

QModelIndex MessageListView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : model_->index(row);
}

// rect is in viewport coordinates, so adding rect.top() to the value brings the row's top to the
// viewport's top. rect.bottom() + 1 is the exclusive bottom edge. The scroll bar clamps every
// value set here.
void MessageListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (rect.isEmpty()) {
        return;
    }
    auto* bar = verticalScrollBar();
    const int page = viewport()->height();
    switch (hint) {
        case PositionAtTop:
            bar->setValue(bar->value() + rect.top());
            break;
        case PositionAtBottom:
            bar->setValue(bar->value() + rect.bottom() + 1 - page);
            break;
        case PositionAtCenter:
            bar->setValue(bar->value() + rect.center().y() - page / 2);
            break;
        case EnsureVisible:
            if (rect.top() < 0) {
                bar->setValue(bar->value() + rect.top());
            } else if (rect.bottom() + 1 > page) {
                // A row below the view is scrolled until its bottom meets the view's bottom. If
                // the row is taller than the view, min keeps its top in view instead, e.g. page
                // 100 and a row at 80 of height 50 scroll by min(80, 30) = 30.
                bar->setValue(bar->value() + std::min(rect.top(), rect.bottom() + 1 - page));
            }
            break;
    }
}

QModelIndex MessageListView::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    // Keys scroll the list (see keyPressEvent); there is no current row to move.
    return {};
}

void MessageListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // A press on a row at or after the insertion point keeps pointing at the same message.
    if (pressRow_ >= start) {
        pressRow_ += end - start + 1;
    }
    const int count = end - start + 1;
    // rowCount already includes the new rows, so the old layout must have had rowCount - count + 1
    // entries.
    if (tops_.size() != size_t(model_->rowCount() - count) + 1 ||
        laidWidth_ != delegate_->rowWidth() || laidWindow_ != delegate_->windowWidth()) {
        // Not laid out: the next layout places every row.
        tops_.clear();
        return;
    }
    auto* bar = verticalScrollBar();
    const int value = bar->value();
    // Read before updateGeometries changes the maximum.
    const bool atBottom = value >= bar->maximum();
    // The top of the old row at start, or the old end when appending, is where the new rows begin.
    const int at = tops_[size_t(start)];
    tops_.insert(tops_.begin() + start, size_t(count), 0);
    int y = at;
    for (int row = start; row <= end; ++row) {
        tops_[size_t(row)] = y;
        y += delegate_->rowHeight(row);
    }
    const int added = y - at;
    // Every later top, and the end, moves down by the inserted height. For example, two 40-high
    // rows inserted at 0 add 80.
    for (size_t i = size_t(end) + 1; i < tops_.size(); ++i) {
        tops_[i] += added;
    }
    updateGeometries();
    if (atBottom && end == model_->rowCount() - 1) {
        // New rows at the newest end while it is in view: follow them.
        bar->setValue(bar->maximum());
    } else if (at < value + viewport()->height()) {
        // Rows above the bottom of the view: what is in view stays where it is on screen.
        bar->setValue(value + added);
    }
    viewport()->update();
}

// Runs while the rows are still in the model, so laidOut() checks against the old count.
void MessageListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    const int count = end - start + 1;
    if (pressRow_ > end) {
        pressRow_ -= count;
    } else if (pressRow_ >= start) {
        resetGesture();
    }
    if (!laidOut()) {
        tops_.clear();
        return;
    }
    const int from = tops_[size_t(start)];
    const int to = tops_[size_t(end) + 1];
    const int value = verticalScrollBar()->value();
    // Removing row 1 from {0, 40, 100, 130} erases 40, leaving {0, 100, 130}. Subtracting the
    // removed height 60 from the entries at or past start then gives {0, 40, 70}.
    tops_.erase(tops_.begin() + start, tops_.begin() + end + 1);
    for (size_t i = size_t(start); i < tops_.size(); ++i) {
        tops_[i] -= to - from;
    }
    // Rows above the bottom of the view: what stays in view stays where it is on screen.
    afterRemoval_ = from < value + viewport()->height() ? std::max(0, value - (to - from)) : value;
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // No editors and no per-row rectangles to gather: the rows in view are painted again.
    viewport()->update();
    if (!roles.contains(MessageListModel::LookRole) || !laidOut()) {
        return;
    }
    // Rows whose look changed may be of another height.
    auto* bar = verticalScrollBar();
    const int value = bar->value();
    int above = 0;  // how much the rows above the bottom of the view grew
    int grown = 0;
    // tops_[row + 1] is read before the next pass writes it, so each change compares the new
    // height with the original one. Each top moves by what the earlier rows in the range grew.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int top = tops_[size_t(row)];
        const int change = delegate_->rowHeight(row) - (tops_[size_t(row) + 1] - top);
        tops_[size_t(row)] = top + grown;
        // Only growth of rows starting above the view's bottom shifts the value, e.g. a row in
        // view growing by 20 moves the value by 20 so the rows on screen stay put.
        if (top < value + viewport()->height()) {
            above += change;
        }
        grown += change;
    }
    if (grown == 0) {
        return;
    }
    for (size_t i = size_t(bottomRight.row()) + 1; i < tops_.size(); ++i) {
        tops_[i] += grown;
    }
    // Read before updateGeometries, so a view that sat at the newest end stays there.
    const bool atBottom = value >= bar->maximum();
    updateGeometries();
    bar->setValue(atBottom ? bar->maximum() : value + above);
}

void MessageListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    paintRows(painter, event->rect());
}

// Id 0 never matches, so a selection with no message id shows nowhere.
std::pair<int, int> MessageListView::selectionOf(qint64 id) const {
    return id != 0 && id == selectedId_ ? selection_ : std::pair<int, int>{0, 0};
}

void MessageListView::setSelected(qint64 id, std::pair<int, int> range) {
    selectedId_ = id;
    // Clearing with id 0 also empties the range.
    selection_ = id ? range : std::pair<int, int>{0, 0};
}

void MessageListView::paintRows(QPainter& painter, const QRect& area) {
    // A paint can come before any doItemsLayout, so the rows and the scroll range are set up here
    // first.
    if (!laidOut()) {
        layOutRows();
        updateGeometries();
    }
    // Only the rows in the damaged area, found by bisection, each painted straight from the
    // delegate's kept pictures.
    const int count = model_->rowCount();
    const int offset = verticalOffset();
    const int top = area.top() + offset;
    const int bottom = area.bottom() + offset;
    auto first = std::upper_bound(tops_.begin(), tops_.end(), top);
    // The row before the first top past the area's top is the first row that meets it. max guards
    // against that index falling below row 0.
    int row = std::max(0, int(first - tops_.begin()) - 1);
    const int width = viewport()->width();
    for (; row < count && tops_[size_t(row)] <= bottom; ++row) {
        const QRect rect(0, tops_[size_t(row)] - offset, width,
                         tops_[size_t(row) + 1] - tops_[size_t(row)]);
        const qint64 id = model_->row(row).id;
        // Only the swiped message gets the swipe offset.
        delegate_->paintRow(painter, rect, row, selectionOf(id), id == swipeId_ ? swipe_ : 0);
    }
}

// The bubble is hit-tested at the point relative to its row's top-left. Without a bubble, the
// row's id comes back with a default Hit.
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
    swipeId_ = 0;
    swipe_ = 0;
}

// Any unfinished gesture is dropped first. Presses off the rows or with other buttons go to the
// base class.
void MessageListView::mousePressEvent(QMouseEvent* event) {
    resetGesture();
    setFocus(Qt::MouseFocusReason);
    pressAt_ = event->position().toPoint();
    const QModelIndex index = indexAt(pressAt_);
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QAbstractItemView::mousePressEvent(event);
        return;
    }
    pressRow_ = index.row();
    pressHit_ = hitAt(pressAt_).second;
    // A press on text or a link starts an empty selection anchored at that character. A press
    // anywhere else clears the selection.
    if (pressHit_.part == MessageBubble::Part::text ||
        pressHit_.part == MessageBubble::Part::link) {
        anchor_ = pressHit_.position;
        setSelected(idAt(pressRow_), {anchor_, anchor_});
    } else {
        setSelected(0, {0, 0});
    }
    viewport()->update();
    hold_.start();
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    // With no press in progress, the move only sets the cursor for what is under it.
    if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        const auto hit = hitAt(event->position().toPoint()).second;
        viewport()->setCursor(hit.part == MessageBubble::Part::link ||
                                      hit.part == MessageBubble::Part::media ||
                                      hit.part == MessageBubble::Part::document ||
                                      hit.part == MessageBubble::Part::voice ||
                                      hit.part == MessageBubble::Part::quote ||
                                      hit.part == MessageBubble::Part::reactions
                                  ? Qt::PointingHandCursor
                              : hit.part == MessageBubble::Part::text ? Qt::IBeamCursor
                                                                      : Qt::ArrowCursor);
        return;
    }
    const QPoint delta = event->position().toPoint() - pressAt_;
    // Moves shorter than the platform's drag distance still count as a tap or a hold. Once past
    // it, moved_ lets smaller movements through.
    if (!moved_ && delta.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    moved_ = true;
    hold_.stop();
    const qint64 id = idAt(pressRow_);
    // A press that started a selection extends it rather than swiping, unless a swipe is already
    // under way.
    if (selectedId_ && !swiping_) {
        selecting_ = true;
        const QRect rect = visualRect(model_->index(pressRow_));
        if (MessageBubble* b = delegate_->bubble(pressRow_, delegate_->rowWidth())) {
            const QPointF local = event->position() - rect.topLeft() - b->textOrigin();
            const int pos = b->text().positionAt(local);
            // The range is kept ordered, so dragging left of the anchor selects from the pointer
            // to the anchor.
            setSelected(selectedId_, {std::min(anchor_, pos), std::max(anchor_, pos)});
            viewport()->update();
        }
        return;
    }
    // A swipe starts only on a mostly rightward drag, and only if canReply allows this message.
    if (!swiping_ && delta.x() > std::abs(delta.y()) && canReply && canReply(id)) {
        swiping_ = true;
    }
    if (swiping_) {
        swipeId_ = id;
        // The drawn offset stops at 96 pixels, half past the reply threshold.
        swipe_ = std::clamp(delta.x(), 0, kSwipeReply * 3 / 2);
        viewport()->update();
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    // Read before any reset clears pressRow_.
    const qint64 id = idAt(pressRow_);
    if (pressRow_ < 0 || event->button() != Qt::LeftButton) {
        resetGesture();
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    // A long press already opened the actions.
    if (held_) {
        resetGesture();
        return;
    }
    if (swiping_) {
        // The reply threshold is measured from the release point, not from the clamped drawn
        // offset.
        const int dx = event->position().toPoint().x() - pressAt_.x();
        resetGesture();
        viewport()->update();
        if (dx >= kSwipeReply && onReply) {
            onReply(id);
        }
        return;
    }
    // A drag keeps its selection for copying; a drag that selected nothing clears it.
    if (selecting_) {
        const bool empty = selection_.first == selection_.second;
        pressRow_ = -1;
        selecting_ = false;
        if (empty) {
            setSelected(0, {0, 0});
        }
        return;
    }
    // Taps act on what was under the press, not on what is under the release.
    const MessageBubble::Hit hit = pressHit_;
    resetGesture();
    setSelected(0, {0, 0});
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
        case MessageBubble::Part::voice:
            if (onVoice) {
                onVoice(id, hit.position);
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

// The range runs from 0 to the length of the bubble's text.
void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the whole text of a bubble.
    const auto [id, hit] = hitAt(event->position().toPoint());
    if (hit.part == MessageBubble::Part::text || hit.part == MessageBubble::Part::link) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (MessageBubble* b = delegate_->bubble(index.row(), delegate_->rowWidth())) {
            setSelected(id, {0, int(b->text().text().size())});
            viewport()->update();
        }
    }
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    resetGesture();
    // A menu opened from the keyboard uses the centre of the current index's row.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->pos()
                          : visualRect(currentIndex()).center();
    const auto [id, hit] = hitAt(at);
    if (id != 0 && hit.part != MessageBubble::Part::none && onActions) {
        onActions(id);
    }
}

// The row is found again by id, since rows may have moved since the selection was made.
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
    // Copy is handled before anything else, and copies nothing when no text is selected.
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) {
            QApplication::clipboard()->setText(text);
        }
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The scroll area's own keys: lines and pages.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        case Qt::Key_Home:
            verticalScrollBar()->setValue(0);
            return;
        case Qt::Key_End:
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        default:
            QAbstractItemView::keyPressEvent(event);
    }
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    // The distance from the newest end is read before the widths change. The window width is set
    // before the base resize and the row width after it, once the viewport has its new size. The
    // changed widths make laidOut() false, so doItemsLayout lays every row out again.
    const int distance = fromBottom();
    delegate_->setWindowWidth(window()->width());
    QAbstractItemView::resizeEvent(event);
    delegate_->setRowWidth(viewport()->width());
    doItemsLayout();
    setFromBottom(distance);
}

}  // namespace tovio
