#pragma once

#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>

namespace tovio {

struct StatusRow;

// Paints the rows of a StatusListModel straight from their StatusRow: one's own row with its
// badge or "Add" button, section headers, people inside their rings, the empty panel and the
// privacy line. Texts are laid out once per width.
class StatusRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    void paintRow(QPainter& painter, const QRect& rect, const StatusRow& row, bool focused,
                  const QFont& base) const;
    static int heightOf(const StatusRow& row);
    // Where one's own row (of rectangle `row`) shows its "Add" button.
    static QRect addButtonRect(const QRect& row);

  private:
    struct Look {
        bool ready = false;
        quint64 generation = 0;
        QFont base;
        QFont title;
        QFont line;
        QFont header;
    };
    const Look& lookFor(const QFont& base) const;

    mutable Look look_;
};

}  // namespace tovio
