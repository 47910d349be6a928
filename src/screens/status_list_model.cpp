/*
 * Turns status groups into one flat list of rows and serves that list to a view. statusRows builds
 * the list in a fixed order. The user's own row comes first if there is one. Unseen groups follow
 * under a "Recent updates" header, then seen groups under "Viewed updates". An empty-state row
 * appears when there are no other groups, and a privacy note always comes last. setRows swaps in a
 * new list, data gives one text per row, and flags lets only the own row and person rows be
 * selected.
 */
#include "screens/status_list_model.h"

#include "i18n/i18n.h"
#include "utils/chat_format.h"

namespace tovio {

namespace {

// index is the group's position in others; it is kept in row.group so a row still points to its
// group after rows are split by seen state.
StatusRow personRowOf(const StatusGroup& group, int index) {
    StatusRow row;
    row.kind = StatusRow::Kind::person;
    // An empty name falls back to the username, and the same title is used as the avatar name.
    row.title = group.person.name.isEmpty() ? group.person.username : group.person.name;
    row.username = group.person.username;
    row.avatar = group.person.avatar;
    row.avatarName = row.title;
    row.unseen = !group.allSeen;
    // The line shows the time of the group's last item; a group with no items leaves it blank.
    row.line = group.items.isEmpty() ? QString() : listTime(group.items.last().createdAt);
    row.group = index;
    return row;
}

StatusRow plain(StatusRow::Kind kind, const QString& text) {
    StatusRow row;
    row.kind = kind;
    row.title = text;
    return row;
}

}  // namespace

QList<StatusRow> statusRows(const std::optional<StatusGroup>& mine,
                            const QList<StatusGroup>& others) {
    QList<StatusRow> rows;
    if (mine) {
        StatusRow row;
        row.kind = StatusRow::Kind::mine;
        row.title = t(QStringLiteral("My status"));
        row.username = mine->person.username;
        row.avatar = mine->person.avatar;
        row.avatarName = mine->person.name.isEmpty() ? mine->person.username : mine->person.name;
        row.hasUpdates = !mine->items.isEmpty();
        // For example, 3 items give "3 · " followed by the last item's time.
        row.line = row.hasUpdates ? QString::number(mine->items.size()) + QStringLiteral(" · ") +
                                        listTime(mine->items.last().createdAt)
                                  : t(QStringLiteral("Tap to add a status update"));
        rows.append(std::move(row));
    }
    // There are two passes, unseen groups first and then seen ones, and each keeps the order of
    // others. A header is added only when its first matching group turns up, so a pass with no
    // groups adds no header.
    for (const bool seen : {false, true}) {
        bool headed = false;
        for (int i = 0; i < others.size(); ++i) {
            if (others[i].allSeen != seen) {
                continue;
            }
            if (!headed) {
                rows.append(plain(
                    StatusRow::Kind::header,
                    t(seen ? QStringLiteral("Viewed updates") : QStringLiteral("Recent updates"))));
                headed = true;
            }
            rows.append(personRowOf(others[i], i));
        }
    }
    // The empty state depends only on others; the user's own row does not suppress it.
    if (others.isEmpty()) {
        rows.append(plain(StatusRow::Kind::empty,
                          t(QStringLiteral("Status updates from the people you chat with appear "
                                           "here for 24 hours."))));
    }
    rows.append(plain(StatusRow::Kind::privacy,
                      t(QStringLiteral("Your status is shown only to people you chat with "
                                       "one-to-one, and never to blocked contacts."))));
    return rows;
}

void StatusListModel::setRows(QList<StatusRow> rows) {
    // A full reset rather than row inserts, so views drop their selection and read every row
    // again.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int StatusListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StatusListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const StatusRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // For example, title "Ana" and line "10:42" give "Ana, 10:42"; header rows have no
            // line and show the title alone.
            return row.line.isEmpty() ? row.title : row.title + QStringLiteral(", ") + row.line;
        default:
            return {};
    }
}

Qt::ItemFlags StatusListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return Qt::NoItemFlags;
    }
    const auto kind = rows_[index.row()].kind;
    // Header, empty and privacy rows stay enabled but cannot be selected.
    return kind == StatusRow::Kind::mine || kind == StatusRow::Kind::person
               ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
               : Qt::ItemIsEnabled;
}

}  // namespace tovio
