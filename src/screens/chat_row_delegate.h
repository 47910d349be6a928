#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <optional>

namespace tovio {

struct ChatRow;

// Paints one chat row straight from its ChatRow: no widget per row.
class ChatRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 72;

    explicit ChatRowDelegate(QObject* parent = nullptr);
    void setSelected(std::optional<qint64> id) { selected_ = id; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws `row` into `rect`; what `paint` does, callable without a model.
    void paintRow(QPainter& painter, const QRect& rect, const ChatRow& row, bool focused,
                  const QFont& base) const;

  private:
    std::optional<qint64> selected_;
};

// Delivery ticks: one for sent, two for delivered, two in the accent for read.
void paintTicks(QPainter& painter, const QRectF& rect, int tick, const QColor& grey);

}  // namespace tovio
