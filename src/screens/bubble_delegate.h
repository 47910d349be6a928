#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/models.h"
#include "screens/message_list_model.h"
#include "widgets/bubble.h"

namespace tovio {

class MessageListModel;

// Paints the rows of the message list: bubbles, day and system lines and the top of the list.
// Row heights are cached per message and measured again only when the message's look or the
// width changes; the laid-out bubbles of recently painted rows are kept for painting and
// hit-testing, so scrolling lays nothing out again.
class BubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kChipHeight = 34;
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
    // The selected range of one message's text.
    void setSelection(qint64 id, std::pair<int, int> range) {
        selectedId_ = id;
        selection_ = range;
    }
    void clearSelection() { selectedId_ = 0; }
    // A bubble being swiped to the right by `offset` pixels.
    void setSwipe(qint64 id, qreal offset) {
        swipeId_ = id;
        swipe_ = offset;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The bubble of a row laid out for `width`; null for rows that are not bubbles.
    MessageBubble* bubble(int row, int width) const;
    // Paints one row into `rect` (what `paint` does).
    void paintRow(QPainter& painter, const QRect& rect, int row) const;

    int measured() const { return measured_; }
    // How many times a bubble was laid out for painting.
    int laidOut() const { return laidOut_; }
    // Forgets the laid-out bubbles and their pictures (after a change of theme or language).
    void forgetPictures() {
        for (auto& picture : pictures_) {
            picture.pixmap = QPixmap();
        }
        keptAt_.clear();
        chips_.clear();
    }

    // Rows first get a quick estimate of their height; these measure them exactly, from the
    // newest up. `refine` measures up to `rows` of them and says whether a height changed.
    void restartRefine() { refineAt_ = -1; }
    bool refine(int rows);
    bool refined() const { return refineAt_ == -2; }
    // Whether painting found a row whose height was not what the list thought (once).
    bool takeCorrected() { return std::exchange(corrected_, false); }

  private:
    void paintChip(QPainter& painter, const QRect& rect, MessageRow::Kind kind, bool spinner,
                   const QString& text) const;

    struct Size {
        quint64 look = 0;
        int width = 0;
        int window = 0;
        int height = 0;
        bool exact = false;
    };

    MessageListModel* model_;
    InputFn inputs_;
    std::function<void(const Message&, const QString&)> needPicture_;
    int window_ = 1000;
    int row_ = 0;
    bool loadingTop_ = false;
    qint64 selectedId_ = 0;
    std::pair<int, int> selection_{0, 0};
    qint64 swipeId_ = 0;
    qreal swipe_ = 0;
    mutable QHash<qint64, Size> sizes_;
    // A laid-out bubble and its painted picture, kept while its row is in view.
    struct Picture {
        QPixmap pixmap;
        QPoint at;  // where the picture goes in the row
        quint64 signature = 0;
        qint64 image = 0;  // cache key of the message's loaded picture
        bool failed = false;
        std::pair<int, int> selection{0, 0};
        qreal ratio = 0;
    };
    mutable std::vector<std::unique_ptr<MessageBubble>> kept_;
    mutable std::vector<Picture> pictures_;
    mutable QHash<QString, QPixmap> chips_;
    mutable int chipsWidth_ = 0;
    mutable bool chipsDark_ = true;
    mutable std::vector<quint64> used_;
    mutable QHash<qint64, int> keptAt_;
    mutable quint64 clock_ = 0;
    mutable int measured_ = 0;
    mutable int laidOut_ = 0;
    mutable bool corrected_ = false;
    int refineAt_ = -1;  // next row to measure; -1 = from the newest, -2 = done
};

}  // namespace tovio
