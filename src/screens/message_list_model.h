#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "api/models.h"

namespace tovio {

// One row of the message list: a bubble, a day or system line, the line above the first unread
// message, or the top of the list.
struct MessageRow {
    enum class Kind : quint8 { bubble, day, system, top, unread };
    Kind kind = Kind::bubble;
    int index = -1;    // position in the store's list, for bubbles and system lines
    qint64 id = 0;     // message id (bubbles, system lines)
    quint64 look = 0;  // changes whenever the bubble may change its height
    QString text;      // day, system, unread and top lines
    // A running mark of the rows after the top row, from the first one down to this one
    // (a polynomial hash of each row's kind, id, look and text): two lists agree down to the
    // rows whose marks are equal, and any run of rows can be compared from the marks, so what
    // changed between two lists is found by bisection.
    quint64 head = 0;
};
// A cheap mark of what a bubble's height depends on: flags, counts and the identity of its
// texts (records that were not replaced share their texts).
quint64 bubbleLook(const Message& message);

// The rows of a chat, oldest first, after the top row: messages that expired (or were deleted
// while having an expiry) are left out; a day line comes before the first message of every day
// (a message without a time counts as now); system messages become system lines. A line with
// `unreadText` comes right before the message `unreadFrom` (none when 0).
QList<MessageRow> buildMessageRows(const QList<Message>& messages, const QString& topText,
                                   const std::function<QString(const QString&)>& nameOf,
                                   const QDateTime& now, qint64 unreadFrom = 0,
                                   const QString& unreadText = {});

// The rows of the open chat over the store's list; rows point into that list and are rebuilt
// whenever the store changes. New rows are compared with the shown ones and only the rows
// that differ are reported: rows inserted or removed at either end (or in between), rows whose
// look changed (`dataChanged` with LookRole: their height may differ), and everything else as
// a repaint.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { KindRole = Qt::UserRole + 1, IdRole, LookRole };
    enum class Change { none, looks, rows };

    using QAbstractListModel::QAbstractListModel;

    // Where the rows' messages are read from: the store's current list (may be null). Looked
    // up on every use, since the store may move its lists.
    void setSource(std::function<const QList<Message>*()> source) { source_ = std::move(source); }
    // Takes new rows (made by buildMessageRows); says what changed for the view. Rows added
    // at the newest end are copied in and the rest kept, so a new message costs no more than
    // its own rows.
    Change setRows(const QList<MessageRow>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const MessageRow& row(int i) const { return rows_[i]; }
    const QList<MessageRow>& rows() const { return rows_; }
    // The message of a bubble or system row; null when it is no longer in the store's list.
    const Message* message(int i) const;
    // The row of a message id, or -1.
    int rowOf(qint64 id) const;

  private:
    std::function<const QList<Message>*()> source_;
    mutable QList<MessageRow> rows_;  // a row's index is corrected when the store's list moved
};

}  // namespace tovio
