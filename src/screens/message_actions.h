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
// The newest message of `me` in `messages` (oldest first) that can still be edited; none when
// there is none. Messages still on their way are not edited.
std::optional<Message> lastEditable(const QList<Message>& messages, const QString& me,
                                    const QDateTime& now);

// What can be done to a message. The sheet and callers speak of them in text ("reply",
// "react:👍", ...); the text is read once into this.
enum class MessageAction {
    react,
    reply,
    copy,
    share,
    forward,
    star,
    edit,
    info,
    external,
    report,
    remove,
    jumpTo,
};

struct ChosenAction {
    MessageAction action = MessageAction::reply;
    QString emoji;  // of a reaction
};

// The text of an action ("delete" for remove, "goto" for jumpTo, "react:" and the emoji).
QString actionValue(MessageAction action, const QString& emoji = {});
// The action a text names; none for an unknown text.
std::optional<ChosenAction> parseAction(const QString& value);

// The actions whose feature lives outside the conversation and is offered only once built.
struct ActionOffers {
    bool share = false;
    bool forward = false;
};

// One tile of the actions sheet.
struct ActionTile {
    enum class Tone { plain, amber, red };
    MessageAction action;
    QString label;  // English; translated when shown
    Tone tone = Tone::plain;
};

// The tiles offered for a message, in order.
QList<ActionTile> actionTiles(const Message& message, bool mine, bool secret, const QDateTime& now,
                              ActionOffers offers = {});

// The actions sheet: the quick reactions (unless deleted) and the tiles. Yields the chosen
// action value ("reply", "react:👍", ...) or none when dismissed. With an emoji catalogue the
// row of reactions ends in "More reactions", which opens the emoji picker in the sheet; the
// emoji chosen there comes back as a reaction like the quick ones.
QCoro::Task<std::optional<QString>> showActionsSheet(QWidget* context, Message message, bool mine,
                                                     bool secret, ActionOffers offers);

}  // namespace tovio
