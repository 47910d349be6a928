#include "screens/message_list_model.h"

#include <limits>

#include "utils/chat_format.h"
#include "utils/ist.h"

namespace tovio {

namespace {

constexpr qint64 kDayMs = 86400000;

// The UTC+05:30 calendar day of an instant, as a number: equal numbers, same day.
qint64 dayNumber(qint64 msecs) {
    const qint64 local = msecs + qint64(kIstOffsetSecs) * 1000;
    return local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
}

}  // namespace

quint64 bubbleLook(const Message& m) {
    quint64 h = quint64(m.rev) * 1000003u;
    h ^= quint64(quintptr(m.text.constData())) * 31u;
    h ^= quint64(quintptr(m.mediaName.constData())) * 131u;
    h ^= quint64(m.reactions.size()) << 40;
    h ^= (quint64(m.deleted) | quint64(m.edited) << 1 | quint64(m.starred) << 2 |
          quint64(m.locked) << 3 | quint64(m.pending) << 4 | quint64(m.forwarded) << 5 |
          quint64(m.replyTo.has_value()) << 6 | quint64(m.localPath.has_value()) << 7)
         << 48;
    h ^= quint64(m.text.size()) << 20;
    return h;
}

QList<MessageRow> buildMessageRows(const QList<Message>& messages, const QString& topText,
                                   const std::function<QString(const QString&)>& nameOf,
                                   const QDateTime& now) {
    QList<MessageRow> rows;
    rows.reserve(messages.size() + messages.size() / 16 + 2);
    MessageRow top;
    top.kind = MessageRow::Kind::top;
    top.text = topText;
    rows.append(std::move(top));
    const qint64 nowMs = now.toMSecsSinceEpoch();
    qint64 lastDay = std::numeric_limits<qint64>::min();
    for (int i = 0; i < messages.size(); ++i) {
        const Message& m = messages[i];
        if (m.expiresAt && (m.deleted || m.expiresAt->toMSecsSinceEpoch() < nowMs)) {
            continue;
        }
        const qint64 at = m.createdAt ? m.createdAt->toMSecsSinceEpoch() : nowMs;
        const qint64 day = dayNumber(at);
        if (day != lastDay) {
            lastDay = day;
            MessageRow chip;
            chip.kind = MessageRow::Kind::day;
            chip.text = dayLabel(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
            rows.append(std::move(chip));
        }
        MessageRow row;
        row.index = i;
        row.id = m.id;
        if (m.isSystem()) {
            row.kind = MessageRow::Kind::system;
            row.text = systemLine(m.systemEvent(), nameOf);
        } else {
            row.kind = MessageRow::Kind::bubble;
            row.look = bubbleLook(m);
        }
        rows.append(std::move(row));
    }
    return rows;
}

MessageListModel::Change MessageListModel::setRows(QList<MessageRow> rows) {
    bool same = rows.size() == rows_.size();
    bool looks = false;
    for (qsizetype i = 0; same && i < rows.size(); ++i) {
        same = rows[i].sameSlot(rows_[i]);
        looks = looks || rows[i].look != rows_[i].look;
    }
    if (same) {
        rows_ = std::move(rows);
        if (looks) {
            emit layoutAboutToBeChanged();
            emit layoutChanged();
            return Change::looks;
        }
        if (!rows_.isEmpty()) {
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        }
        return Change::none;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return Change::rows;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const MessageRow& r = rows_[index.row()];
    switch (role) {
        case KindRole:
            return int(r.kind);
        case IdRole:
            return r.id;
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (r.kind == MessageRow::Kind::bubble) {
                const Message* m = message(index.row());
                return m ? m->text : QString();
            }
            return r.text;
        default:
            return {};
    }
}

const Message* MessageListModel::message(int i) const {
    const QList<Message>* messages = source_ ? source_() : nullptr;
    if (i < 0 || i >= rows_.size() || !messages) {
        return nullptr;
    }
    const MessageRow& r = rows_[i];
    if (r.index < 0 || r.index >= messages->size()) {
        return nullptr;
    }
    const Message& m = (*messages)[r.index];
    return m.id == r.id ? &m : nullptr;
}

int MessageListModel::rowOf(qint64 id) const {
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        if (rows_[i].id == id && rows_[i].kind != MessageRow::Kind::day) {
            return i;
        }
    }
    return -1;
}

}  // namespace tovio
