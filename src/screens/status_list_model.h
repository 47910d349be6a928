#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "api/models.h"
#include "widgets/laid_text.h"

namespace tovio {

// One row of the status list, worked out once when the list is built so that painting only
// reads it.
struct StatusRow {
    enum class Kind { mine, header, person, empty, privacy };
    Kind kind = Kind::person;
    QString title;  // the name, "My status", a section header or the panel's text
    QString line;   // the second line: the time, the count of one's updates or the hint
    QString avatar;
    QString avatarName;  // whose initials the avatar shows while it has no picture
    QString username;
    bool unseen = false;      // a person with updates not yet seen: the ring glows
    bool hasUpdates = false;  // one's own row: the ring and the "Add" button instead of a badge
    int group = -1;           // index into the others' groups; -1 for every other row

    using Laid = LaidRow;
    mutable std::shared_ptr<Laid> laid;  // made when the row is first painted
};

// The rows of the status tab, in the order they show: one's own row, the recent and the viewed
// sections (each in the server's order), the empty panel when nobody else has updates, and the
// privacy line. Texts are translated when the rows are made.
QList<StatusRow> statusRows(const std::optional<StatusGroup>& mine,
                            const QList<StatusGroup>& others);

class StatusListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<StatusRow> rows);
    const StatusRow& row(int index) const { return rows_[index]; }
    const QList<StatusRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QList<StatusRow> rows_;
};

}  // namespace tovio
