#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "api/models.h"
#include "screens/message_list_model.h"
#include "ui/metrics.h"
#include "widgets/bubble.h"

namespace tovio {

class MessageListModel;

// Paints the rows of the message list: bubbles, day and system lines and the top of the list.
// A row's height comes from the bubble's own layout routine, cached per message and width and
// worked out again only when the message's look or the width changes, so it is exact from the
// first time it is asked. The laid-out bubbles of recently painted rows and their painted
// pictures are kept for painting and hit-testing, so scrolling lays nothing out again; the
// pictures are dropped when the theme changes.
class BubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kChipHeight = metrics::kListChipHeight;
    static constexpr int kKeptBubbles = 48;

    using InputFn = std::function<BubbleInput(const Message&)>;

    BubbleDelegate(MessageListModel* model, QObject* parent = nullptr);

    void setInputs(InputFn inputs) { inputs_ = std::move(inputs); }
    // Asked to load a picture the first time a bubble needs it.
    void setPictureLoader(std::function<void(const Message&, const QString&)> load) {
        needPicture_ = std::move(load);
    }
    void setWindowWidth(int width) { window_ = width; }
    // The width rows are laid out for (the list's viewport).
    void setRowWidth(int width) { row_ = width; }
    int rowWidth() const { return row_ > 0 ? row_ : window_; }
    int windowWidth() const { return window_; }
    // Whether the top row shows the progress mark (older messages exist) or its notice.
    void setLoadingTop(bool loading) { loadingTop_ = loading; }
    // Text to mark wherever bubbles show it (ignoring case; empty for none), and the message
    // whose marks are drawn stronger. Drawn over the kept pictures: nothing is laid out or
    // painted again for it.
    void setFound(const QString& text, qint64 current);
    const QString& found() const { return found_; }
    // The [start, end) ranges of a bubble's shown text that hold the found text.
    QList<std::pair<int, int>> foundIn(const QString& text) const;

    // The height of a row at the current widths.
    int rowHeight(int row) const;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The bubble of a row laid out for `width`; null for rows that are not bubbles.
    MessageBubble* bubble(int row, int width) const;
    // Paints one row into `rect`: `selection` is the selected range of its text, `shift` how
    // far it is swiped to the right.
    void paintRow(QPainter& painter, const QRect& rect, int row,
                  std::pair<int, int> selection = {0, 0}, int shift = 0) const;

    // How many rows were measured.
    int measured() const { return measured_; }
    // How many times a bubble was laid out for painting.
    int laidOut() const { return laidOut_; }
    // Forgets the laid-out bubbles and their pictures (after a change of theme or language).
    void forgetPictures();

  private:
    void paintChip(QPainter& painter, const QRect& rect, MessageRow::Kind kind, bool spinner,
                   const QString& text) const;
    void paintFound(QPainter& painter, const MessageBubble& bubble, QPoint origin) const;

    struct Size {
        quint64 look = 0;
        int width = 0;
        int window = 0;
        int height = 0;
    };

    MessageListModel* model_;
    InputFn inputs_;
    std::function<void(const Message&, const QString&)> needPicture_;
    int window_ = 1000;
    int row_ = 0;
    bool loadingTop_ = false;
    QString found_;
    qint64 foundCurrent_ = 0;
    mutable QHash<qint64, Size> sizes_;
    // A laid-out bubble and its painted picture, kept while its row is in view.
    struct Picture {
        QPixmap pixmap;
        QPoint at;  // where the picture goes in the row
        qint64 id = 0;
        quint64 signature = 0;
        QSize widths;      // the row and window widths it was laid out for
        qint64 image = 0;  // cache key of the message's loaded picture
        bool failed = false;
        std::pair<int, int> selection{0, 0};
        qreal ratio = 0;
    };
    mutable std::vector<std::unique_ptr<MessageBubble>> kept_;
    mutable std::vector<Picture> pictures_;
    mutable QHash<QString, QPixmap> chips_;
    mutable int chipsWidth_ = 0;
    mutable std::vector<quint64> used_;
    mutable QHash<qint64, int> keptAt_;
    mutable quint64 clock_ = 0;
    mutable int measured_ = 0;
    mutable int laidOut_ = 0;
};

}  // namespace tovio
