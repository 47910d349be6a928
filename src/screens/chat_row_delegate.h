#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>
#include <optional>

#include "ui/metrics.h"

namespace tovio {

struct ChatRow;

// Paints one chat row straight from its ChatRow: no widget per row.
class ChatRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = metrics::kChatRowHeight;
    static constexpr qreal kHoverOpacity = 0.06;

    explicit ChatRowDelegate(QObject* parent = nullptr);
    void setSelected(std::optional<qint64> id) { selected_ = id; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws `row` into `rect`; what `paint` does, callable without a model.
    void paintRow(QPainter& painter, const QRect& rect, const ChatRow& row, bool focused,
                  const QFont& base) const;

  private:
    // The fonts of a row, made once per base font.
    struct Fonts {
        QFont base;
        QFont title;
        QFont titleBold;
        QFont small;
        QFont pill;
        QFont preview;
        QFont previewStrong;
        QFont sender;
        int smallHeight = 0;
    };
    const Fonts& fontsFor(const QFont& base) const;

    std::optional<qint64> selected_;
    mutable Fonts fonts_;
    // Pens and brushes of the theme in use, made again after a theme switch.
    struct Pens {
        bool ready = false;
        quint64 generation = 0;
        QPen brand;
        QPen muted;
        QPen text;
        QPen onBrand;
        QPen onGrey;
        QPen draft;
        QBrush selected;
        QBrush focused;
    };
    mutable Pens pens_;
    mutable bool hasFonts_ = false;
};

// Delivery ticks: one for sent, two for delivered, two in the accent for read. Leaves the pen,
// brush and antialiasing changed.
void paintTicks(QPainter& painter, const QRectF& rect, int tick, const QColor& grey);

}  // namespace tovio
