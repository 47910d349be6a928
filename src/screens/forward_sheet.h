#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include "api/models.h"

namespace tovio {

// The chats a message can be forwarded to (every chat without a block either way, in the
// store's order) and the ones ticked, in the order they were ticked.
class ForwardTargets : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { idRole = Qt::UserRole + 1, tickedRole, groupRole, avatarRole };

    explicit ForwardTargets(const QList<Chat>& chats, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void toggle(int row);
    const QList<qint64>& selection() const { return selection_; }

  signals:
    void selectionChanged();

  private:
    QList<Chat> chats_;
    QList<qint64> selection_;
};

// A target row: tick box, avatar and the chat's title.
class ForwardRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "Send" while nothing is ticked, "Send (n)" otherwise.
QString forwardButtonText(int ticked);

// Lets the user tick chats and forwards the message to them; returns when the sheet is closed
// and, when the user sent, once the forward is done and the store refreshed. A failure is shown
// with showApiError.
QCoro::Task<> showForwardSheet(QWidget* context, Message message);

}  // namespace tovio
