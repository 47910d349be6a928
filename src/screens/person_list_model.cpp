/*
 * Derives each person's display texts once and holds them in a flat list model. setRows replaces
 * every row with a model reset. setMark changes one row's mark and signals only that row, so the
 * texts laid out for it are kept. Footer rows have no text and no item flags, and find skips them.
 */
#include "screens/person_list_model.h"

#include "i18n/i18n.h"

namespace tovio {

PersonRow personRow(const Person& person, const QString& me) {
    PersonRow row;
    row.username = person.username;
    // An empty me never matches, so no row is shown as "You" then.
    row.title = !me.isEmpty() && person.username == me
                    ? t(QStringLiteral("You"))
                    : (person.name.isEmpty() ? person.username : person.name);
    row.line = person.about.isEmpty()
                   ? QStringLiteral("@") + person.username
                   : QString(person.about).replace(QLatin1Char('\n'), QLatin1Char(' '));
    row.avatar = person.avatar;
    row.online = person.online;
    return row;
}

void PersonListModel::setRows(QList<PersonRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void PersonListModel::setMark(int index, PersonRow::Mark mark) {
    if (index < 0 || index >= rows_.size() || rows_[index].mark == mark) {
        return;
    }
    rows_[index].mark = mark;
    emit dataChanged(this->index(index), this->index(index));
}

// A linear scan that returns the first matching row.
int PersonListModel::find(const QString& username) const {
    for (int i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].footer && rows_[i].username == username) {
            return i;
        }
    }
    return -1;
}

int PersonListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PersonListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const PersonRow& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Gives the title and the line joined by a comma, e.g. for a screen reader.
            return row.footer ? QString() : row.title + QStringLiteral(", ") + row.line;
        case UsernameRole:
            return row.username;
        default:
            return {};
    }
}

Qt::ItemFlags PersonListModel::flags(const QModelIndex& index) const {
    if (index.isValid() && index.row() < rows_.size() && rows_[index.row()].footer) {
        return Qt::NoItemFlags;
    }
    return QAbstractListModel::flags(index);
}

}  // namespace tovio
