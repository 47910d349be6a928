/*
 * Builds the chats list's rows and serves them to a view. chatRow copies a chat's fields into a
 * ChatRow and leaves the second line to previewLine, which also sets the row's tone, typing flag
 * and tick. setRows adds each row's unsent text through takeDraft, then merges the new list into
 * rows_: with an equal count it replaces and signals only the rows that differ, otherwise it
 * resets the model. refreshDrafts feeds copies of the current rows back through setRows so changed
 * drafts are picked up.
 */
#include "screens/chat_list_model.h"

#include "i18n/i18n.h"
#include "utils/chat_format.h"
#include "widgets/avatar.h"

namespace tovio {

namespace {

// The rules are checked in order and the first match returns, so typing hides even a pending
// secret invite; besides the text, this sets fields on `row`, which is why chatRow calls it last.
QString previewLine(const Chat& chat, const QStringList& typing, const QString& me, ChatRow& row) {
    if (!chat.typing.isEmpty() || !typing.isEmpty()) {
        row.tone = ChatRow::PreviewTone::accent;
        row.typing = true;
        return t(QStringLiteral("typing…"));
    }
    // A secret chat that is not active yet reads as sent by this side when this side's device is
    // recorded, and otherwise as an invite to accept, shown in the accent tone.
    if (chat.secret && chat.secret->state != QLatin1String("active")) {
        if (!chat.secret->myDevice.isEmpty()) {
            return QStringLiteral("🔒 ") + t(QStringLiteral("Waiting for them to accept"));
        }
        row.tone = ChatRow::PreviewTone::accent;
        return QStringLiteral("🔒 ") + t(QStringLiteral("Secret chat invite — tap to accept"));
    }
    if (!chat.last) {
        return t(QStringLiteral("Tap to start chatting"));
    }
    const Preview& last = *chat.last;
    // The preview is wrapped in a Message only to reuse its systemEvent parsing; only call events
    // get their own line, and an empty line falls back to the generic text.
    if (last.kind == MessageKind::system) {
        Message asMessage;
        asMessage.kind = last.kind;
        asMessage.text = last.text;
        const QJsonObject event = asMessage.systemEvent();
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("call")) {
            // Names are passed through unchanged.
            const QString line = systemLine(event, [](const QString& name) { return name; });
            if (!line.isEmpty()) {
                return line;
            }
        }
        return chat.isSecret() ? QStringLiteral("🔒 ") + t(QStringLiteral("Secret chat"))
                               : t(QStringLiteral("Group updated"));
    }
    // Ticks are shown only on this side's own messages that are not deleted, and read wins over
    // delivered: last.id 40 with readUpTo 38 and deliveredUpTo 41 gives delivered.
    if (last.sender == me && !last.deleted) {
        row.tick = chat.readUpTo >= last.id        ? Tick::read
                   : chat.deliveredUpTo >= last.id ? Tick::delivered
                                                   : Tick::sent;
    }
    if (chat.isGroup() && last.sender != me && !last.sender.isEmpty()) {
        row.sender = last.sender + QStringLiteral(": ");
    }
    const QString text = previewText(last.kind, last.text, last.deleted);
    // Unsealed messages keep their text but get a warning in front of it.
    if (last.unsealed) {
        return QStringLiteral("⚠ ") + t(QStringLiteral("Not end-to-end encrypted")) +
               QStringLiteral(" · ") + text;
    }
    return text;
}

}  // namespace

ChatRow chatRow(const Chat& chat, const QStringList& typing, const QString& me) {
    ChatRow row;
    row.id = chat.id;
    row.title = chat.title;
    row.initials = initialsOf(chat.title);
    row.avatar = chat.avatar;
    // The last message's own time is used when it has one, else the chat's lastAt.
    const auto when = chat.last && chat.last->createdAt ? chat.last->createdAt : chat.lastAt;
    row.time = listTime(when);
    row.secret = chat.isSecret();
    row.group = chat.isGroup();
    row.online = chat.online;
    row.muted = chat.muted;
    row.pinned = chat.pinned;
    row.unread = chat.unread;
    // Zero unread leaves the badge text empty rather than "0".
    row.unreadText = chat.unread > 0 ? QString::number(chat.unread) : QString();
    row.preview = previewLine(chat, typing, me, row);
    return row;
}

// `laid` is left out so a cached layout never counts as a change.
bool ChatRow::sameAs(const ChatRow& o) const {
    return id == o.id && unread == o.unread && tick == o.tick && tone == o.tone &&
           secret == o.secret && group == o.group && online == o.online && muted == o.muted &&
           pinned == o.pinned && title == o.title && preview == o.preview && time == o.time &&
           sender == o.sender && avatar == o.avatar && initials == o.initials &&
           unreadText == o.unreadText && typing == o.typing && draft == o.draft &&
           draftMark == o.draftMark;
}

void ChatListModel::setDraftSource(std::function<QString(qint64)> draftOf) {
    draftOf_ = std::move(draftOf);
    refreshDrafts();
}

// Without a source the row's draft fields are left as they are.
void ChatListModel::takeDraft(ChatRow& row) const {
    if (!draftOf_) {
        return;
    }
    // One line of the text, as the preview shows it.
    row.draft = draftOf_(row.id).simplified();
    row.draftMark =
        row.draft.isEmpty() ? QString() : t(QStringLiteral("Draft:")) + QLatin1Char(' ');
}

// Clearing the copies' layouts only reaches rows whose draft changed, because setRows keeps the
// stored row, layout included, wherever sameAs finds no difference.
void ChatListModel::refreshDrafts() {
    QList<ChatRow> rows = rows_;
    for (ChatRow& row : rows) {
        row.laid.reset();
        takeDraft(row);
    }
    setRows(std::move(rows));
}

void ChatListModel::setRows(QList<ChatRow> rows) {
    for (ChatRow& row : rows) {
        takeDraft(row);
    }
    if (rows.size() == rows_.size()) {
        // One dataChanged per run of changed rows.
        int runFrom = -1;
        const int count = static_cast<int>(rows_.size());
        // The loop runs one step past the end so a run reaching the last row is still closed: with
        // 6 rows where 2, 3 and 5 differ, it signals 2–3 at i = 4 and 5–5 at i = 6.
        for (int i = 0; i <= count; ++i) {
            const bool changed = i < count && !rows_[i].sameAs(rows[i]);
            if (changed) {
                rows_[i] = std::move(rows[i]);
                runFrom = runFrom < 0 ? i : runFrom;
            } else if (runFrom >= 0) {
                emit dataChanged(index(runFrom), index(i - 1));
                runFrom = -1;
            }
        }
        return;
    }
    // A different count cannot be matched row by row, so the view is reset.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const ChatRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // The spoken line is the title, then the draft or the sender and preview, then the
            // unread count, as in "Ann, Draft: hi, 3".
            QString text =
                row.title + QStringLiteral(", ") +
                (row.showsDraft() ? row.draftMark + row.draft : row.sender + row.preview);
            if (row.unread > 0) {
                text += QStringLiteral(", ") + row.unreadText;
            }
            return text;
        }
        case IdRole:
            return row.id;
        default:
            return {};
    }
}

}  // namespace tovio
