#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "api/models.h"

namespace tovio {

// The quick reactions, in the order the sheet and the gallery show them.
extern const QStringList kQuickReactions;

// Own text messages can be edited for 15 minutes, and deleted for everyone for 48 hours.
inline constexpr qint64 kEditWindowSecs = 900;
inline constexpr qint64 kDeleteWindowSecs = 172800;

bool isEditable(const Message& message, bool mine, const QDateTime& now);
bool canDeleteForEveryone(const Message& message, bool mine, const QDateTime& now);

// One tile of the actions sheet.
struct ActionTile {
    enum class Tone { plain, amber, red };
    QString value;
    QString label;  // English; translated when shown
    Tone tone = Tone::plain;
};

// The tiles offered for a message, in order.
QList<ActionTile> actionTiles(const Message& message, bool mine, bool secret, const QDateTime& now);

// The actions sheet: the quick reactions (unless deleted) and the tiles. Yields the chosen
// action value ("reply", "react:👍", ...) or none when dismissed.
QCoro::Task<std::optional<QString>> showActionsSheet(QWidget* context, Message message, bool mine,
                                                     bool secret);

}  // namespace tovio
