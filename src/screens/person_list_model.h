#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>

#include "api/models.h"
#include "widgets/laid_text.h"

namespace tovio {

// Everything one row of a list of people draws, worked out once when the list is loaded so that
// painting and scrolling only read it.
struct PersonRow {
    // What the row shows at its end.
    enum class Mark { none, chatted, unticked, ticked, admin };
    QString username;
    QString title;  // the name, or "You"
    QString line;   // the about text, or "@" and the user name
    QString avatar;
    bool online = false;
    Mark mark = Mark::none;
    bool footer = false;  // empty room at the end of the list

    // The texts laid out for the width they had when last painted.
    using Laid = LaidRow;
    mutable std::shared_ptr<Laid> laid;  // made when the row is first painted
};

// The row of `person`: `me` is shown as "You" (translated), the about text or the user name on
// the second line.
PersonRow personRow(const Person& person, const QString& me = {});

// A list of people in the server's order, optionally followed by an empty footer row.
class PersonListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { UsernameRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<PersonRow> rows);
    // Changes the end marks only (ticking), keeping the laid-out texts.
    void setMark(int index, PersonRow::Mark mark);
    const PersonRow& row(int index) const { return rows_[index]; }
    const QList<PersonRow>& rows() const { return rows_; }
    // The row of that user name, or -1.
    int find(const QString& username) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QList<PersonRow> rows_;
};

}  // namespace tovio
