#include "screens/message_list_model.h"

#include <QHashFunctions>
#include <algorithm>
#include <limits>

#include "utils/chat_format.h"
#include "utils/ist.h"

namespace tovio {

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr quint64 kRowMarkBase = 0x100000001B3ull;  // of the rows' running marks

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
          quint64(m.replyTo.has_value()) << 6 | quint64(m.localPath.has_value()) << 7 |
          quint64(m.mediaUrl.isEmpty()) << 8 | quint64(m.replyTo && m.replyTo->deleted) << 9)
         << 48;
    h ^= quint64(m.text.size()) << 20;
    if (m.replyTo) {
        // The quote is one or two lines high, after its text.
        h ^= quint64(quintptr(m.replyTo->text.constData())) * 7u;
    }
    return h;
}

QList<MessageRow> buildMessageRows(const QList<Message>& messages, const QString& topText,
                                   const std::function<QString(const QString&)>& nameOf,
                                   const QDateTime& now, qint64 unreadFrom,
                                   const QString& unreadText) {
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
        if (unreadFrom != 0 && m.id == unreadFrom) {
            MessageRow divider;
            divider.kind = MessageRow::Kind::unread;
            divider.text = unreadText;
            rows.append(std::move(divider));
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
    // The running marks (see MessageRow); the row's index is left out, since a page of older
    // messages moves every index without changing the row.
    quint64 running = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const MessageRow& r = rows[i];
        running =
            running * kRowMarkBase + quint64(qHashMulti(0, int(r.kind), r.id, r.look, r.text));
        rows[i].head = running;
    }
    return rows;
}

namespace {

quint64 power(quint64 base, qsizetype exponent) {
    quint64 result = 1;
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1) {
            result *= base;
        }
        base *= base;
    }
    return result;
}

// The mark of rows [from, to) of a list, from their running marks (wrapping arithmetic).
quint64 runMark(const QList<MessageRow>& rows, qsizetype from, qsizetype to) {
    return rows[to - 1].head - rows[from - 1].head * power(kRowMarkBase, to - from);
}

// How many rows at the top of two lists agree, the top row counted; bisection over the marks.
qsizetype agreeingHead(const QList<MessageRow>& a, const QList<MessageRow>& b) {
    qsizetype low = 1;  // rows [0, low) agree
    qsizetype high = std::min(a.size(), b.size());
    while (low < high) {
        const qsizetype mid = low + (high - low + 1) / 2;
        if (a[mid - 1].head == b[mid - 1].head) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

// How many rows at the bottom of two lists agree, at most `most`; bisection over the marks.
qsizetype agreeingTail(const QList<MessageRow>& a, const QList<MessageRow>& b, qsizetype most) {
    qsizetype low = 0;
    qsizetype high = most;
    while (low < high) {
        const qsizetype mid = low + (high - low + 1) / 2;
        if (runMark(a, a.size() - mid, a.size()) == runMark(b, b.size() - mid, b.size())) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

}  // namespace

MessageListModel::Change MessageListModel::setRows(const QList<MessageRow>& rows) {
    if (rows_.isEmpty() || rows.isEmpty() || rows_.first().kind != MessageRow::Kind::top ||
        rows.first().kind != MessageRow::Kind::top) {
        const bool same = rows_.isEmpty() && rows.isEmpty();
        if (!same) {
            beginResetModel();
            rows_ = rows;
            endResetModel();
        }
        return same ? Change::none : Change::rows;
    }
    const qsizetype head = agreeingHead(rows_, rows);
    const qsizetype tail = agreeingTail(rows_, rows, std::min(rows_.size(), rows.size()) - head);
    const int first = int(head);
    const int removed = int(rows_.size() - head - tail);
    const int inserted = int(rows.size() - head - tail);
    bool sameIds = removed == inserted;
    for (int i = first; sameIds && i < first + removed; ++i) {
        sameIds = rows_[i].kind == rows[i].kind && rows_[i].id == rows[i].id &&
                  rows_[i].text == rows[i].text;
    }
    Change change = Change::rows;
    if (sameIds) {
        // The same rows: some may look different.
        rows_ = rows;
        if (removed > 0) {
            emit dataChanged(index(first), index(first + removed - 1), {LookRole});
        }
        change = removed > 0 ? Change::looks : Change::none;
    } else if (removed == 0 && first == rows_.size()) {
        // New rows at the newest end: only they are copied in.
        beginInsertRows({}, first, first + inserted - 1);
        rows_.append(rows.sliced(first));
        rows_.first().text = rows.first().text;
        endInsertRows();
    } else {
        if (removed > 0) {
            beginRemoveRows({}, first, first + removed - 1);
            if (inserted == 0) {
                rows_ = rows;
            } else {
                rows_.remove(first, removed);
            }
            endRemoveRows();
        }
        if (inserted > 0) {
            beginInsertRows({}, first, first + inserted - 1);
            rows_ = rows;
            endInsertRows();
        }
    }
    // What is not in the rows (ticks, highlights, pictures, the top line) may have changed.
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {Qt::DisplayRole});
    }
    return change;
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
    if (i < 0 || i >= rows_.size() || !messages || rows_[i].id == 0) {
        return nullptr;
    }
    MessageRow& r = rows_[i];
    const int count = int(messages->size());
    if (r.index >= 0 && r.index < count && (*messages)[r.index].id == r.id) {
        return &(*messages)[r.index];
    }
    // Kept rows keep the index they were made with; when the store's list moved (a message
    // before it was dropped), look near there and remember.
    for (int step = 1; step <= count; ++step) {
        for (const int at : {r.index - step, r.index + step}) {
            if (at >= 0 && at < count && (*messages)[at].id == r.id) {
                r.index = at;
                return &(*messages)[at];
            }
        }
        if (r.index - step < 0 && r.index + step >= count) {
            break;
        }
    }
    return nullptr;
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
