#pragma once

#include <QListView>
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

// The scrolling list of a conversation. Turns gestures on painted bubbles into calls: a long
// press or secondary click (actions), a swipe to the right (reply), taps on a picture, a quote,
// the reactions or a document, and taps on links; dragging over a bubble's text selects it and
// the copy shortcut copies the selection.
class MessageListView : public QListView {
    Q_OBJECT

  public:
    static constexpr int kHoldMs = 500;
    static constexpr int kSwipeReply = 64;
    static constexpr int kRefineRows = 150;

    MessageListView(MessageListModel* model, BubbleDelegate* delegate, QWidget* parent = nullptr);

    std::function<void(qint64)> onActions;
    std::function<void(qint64)> onReply;
    std::function<void(qint64)> onOpen;
    std::function<void(qint64)> onQuote;
    std::function<void(qint64)> onReactions;
    std::function<void(qint64)> onDocument;
    std::function<void(const QString&)> onLink;
    // Whether a message may be swiped to reply to.
    std::function<bool(qint64)> canReply;

    QString selectedText() const;
    // The distance of the view from the newest end.
    int fromBottom() const;
    void setFromBottom(int distance);
    void doItemsLayout() override;

    // Lays the rows out again, keeping the newest end where it is.
    void relayoutKeepingBottom();
    // Starts measuring the rows' exact heights in the background.
    void startRefining();

    // Paints the rows that meet `area` (viewport coordinates): what a paint event does.
    void paintRows(QPainter& painter, const QRect& area);

    // What a tap at a viewport point hits, for tests and the accessibility layer.
    std::pair<qint64, MessageBubble::Hit> hitAt(QPoint point) const;

  protected:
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

    MessageListModel* model_;
    BubbleDelegate* delegate_;
    QTimer hold_;
    QTimer refine_;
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
    // The top of every row as last laid out, and the end of the last: painting finds its rows
    // here without asking the view for each row's rectangle.
    std::vector<int> tops_;
};

}  // namespace tovio
