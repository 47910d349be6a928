#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QStyledItemDelegate>

namespace tovio {

struct PersonRow;

// Paints one person of a PersonListModel straight from its PersonRow: avatar with the online
// dot, name, second line and the end mark (chat bubble, checkbox or "Admin" badge). No widget
// per row; texts are laid out once per width.
class PersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    PersonRowDelegate(int rowHeight, int avatarSize, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void paintRow(QPainter& painter, const QRect& rect, const PersonRow& row, bool focused,
                  const QFont& base) const;

  private:
    struct Look {
        bool ready = false;
        int theme = -1;
        QFont base;
        QFont title;
        QFont line;
        QFont badge;
        QPen text;
        QPen muted;
        QPen accent;
        QBrush focused;
        QString admin;  // the badge text, translated once per look
    };
    const Look& lookFor(const QFont& base) const;

    int rowHeight_;
    int avatarSize_;
    mutable Look look_;
};

}  // namespace tovio
