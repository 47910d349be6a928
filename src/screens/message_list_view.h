#pragma once

#include <QAbstractItemView>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/bubble.h"

namespace tovio {

class BubbleDelegate;
class MessageListModel;

// The scrolling list of a conversation. It lays its rows out itself, one under the other, at
// the heights the delegate gives: rows inserted or removed at either end are placed without
// laying the others out again, and the rows in view stay where they are on screen (at the
// newest end the view follows new messages). Turns gestures on painted bubbles into calls: a
// long press or secondary click (actions), a swipe to the right (reply), taps on a picture, a
// quote, the reactions or a document, and taps on links; dragging over a bubble's text selects
// it and the copy shortcut copies the selection. The selection and the swipe are kept here.
class MessageListView : public QAbstractItemView {
    Q_OBJECT

  public:
    static constexpr int kHoldMs = 500;
    static constexpr int kSwipeReply = 64;

    MessageListView(MessageListModel* model, BubbleDelegate* delegate, QWidget* parent = nullptr);

    std::function<void(qint64)> onActions;
    std::function<void(qint64)> onReply;
    std::function<void(qint64)> onOpen;
    std::function<void(qint64)> onQuote;
    std::function<void(qint64)> onReactions;
    std::function<void(qint64)> onDocument;
    // A voice note's button (at -1) or a point on its slider (0 … 1000).
    std::function<void(qint64, int)> onVoice;
    std::function<void(const QString&)> onLink;
    // Whether a message may be swiped to reply to.
    std::function<bool(qint64)> canReply;

    QString selectedText() const;
    // The selected range of a message's text; empty for every other message.
    std::pair<int, int> selectionOf(qint64 id) const;
    // The distance of the view from the newest end.
    int fromBottom() const;
    void setFromBottom(int distance);
    // Lays every row out again when the rows were reset or the width changed; otherwise only
    // updates the scroll range.
    void doItemsLayout() override;
    // Lays the rows out again, keeping the newest end where it is.
    void relayoutKeepingBottom();
    // How many times every row was laid out.
    int layouts() const { return layouts_; }

    // Paints the rows that meet `area` (viewport coordinates): what a paint event does.
    void paintRows(QPainter& painter, const QRect& area);

    // What a tap at a viewport point hits, for tests and the accessibility layer.
    std::pair<qint64, MessageBubble::Hit> hitAt(QPoint point) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    qint64 idAt(int row) const;
    void resetGesture();
    void setSelected(qint64 id, std::pair<int, int> range);
    bool laidOut() const;
    // Lays every row out from the delegate's heights.
    void layOutRows();
    // The row at a height of the content; -1 outside.
    int rowAt(int y) const;
    int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }

    MessageListModel* model_;
    BubbleDelegate* delegate_;
    QTimer hold_;
    QPoint pressAt_;
    int pressRow_ = -1;
    MessageBubble::Hit pressHit_;
    bool held_ = false;
    bool moved_ = false;
    bool selecting_ = false;
    bool swiping_ = false;
    qint64 selectedId_ = 0;
    int anchor_ = 0;
    std::pair<int, int> selection_{0, 0};
    qint64 swipeId_ = 0;
    int swipe_ = 0;
    // The top of every row, and the end of the last; empty until laid out after a reset.
    std::vector<int> tops_;
    int laidWidth_ = -1;
    int laidWindow_ = -1;
    int layouts_ = 0;
    // Where the view goes once removed rows are gone.
    std::optional<int> afterRemoval_;
};

}  // namespace tovio
