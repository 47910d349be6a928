/*
 * Decides which actions a message offers and shows the sheet that offers them. isEditable and
 * canDeleteForEveryone compare a message's age with the edit and delete windows, and actionTiles
 * uses them to build the ordered tiles. showActionsSheet turns those tiles into overlay choices
 * whose value is the action text, which parseAction reads back, so actionValue and parseAction
 * must stay inverse. For a message that is not deleted, the sheet also gets a row of quick
 * reactions, and an emoji picker when one is available; the sheet yields the chosen text or none.
 */
#include "screens/message_actions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/sheet.h"
#include "widgets/emoji_picker.h"

namespace tovio {

using namespace Qt::StringLiterals;

// The order here is the order of the buttons in the sheet's reaction row.
const QStringList kQuickReactions = {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s};

namespace {

// Positive when the message is older than `now`; createdAt is dereferenced, so callers must check
// it first, as isEditable does before calling this.
qint64 ageSecs(const Message& m, const QDateTime& now) {
    return m.createdAt->toUTC().secsTo(now.toUTC());
}

// Fits a sheet's panel to its new content at the bottom of the window.
void fitSheet(QWidget* panel, QWidget* window) {
    panel->layout()->activate();
    panel->adjustSize();
    const int height = std::min(panel->sizeHint().height(), window->height());
    panel->setGeometry(panel->x(), window->height() - height, panel->width(), height);
}

}  // namespace

// Created 600 s ago gives 600 < 900, so it is editable; at exactly 900 s it no longer is.
bool isEditable(const Message& m, bool mine, const QDateTime& now) {
    return mine && m.kind == MessageKind::text && !m.deleted && !m.locked && m.createdAt &&
           ageSecs(m, now) < kEditWindowSecs;
}

// The window is strict: at 172800 s of age, deleting for everyone is refused.
bool canDeleteForEveryone(const Message& m, bool mine, const QDateTime& now) {
    return mine && !m.deleted && m.createdAt && ageSecs(m, now) < kDeleteWindowSecs;
}

std::optional<Message> lastEditable(const QList<Message>& messages, const QString& me,
                                    const QDateTime& now) {
    // Walks from the newest end, so the first hit is the newest; an id of 0 or less, or a pending
    // flag, means the message has not been stored yet.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message& m = messages[i];
        if (!m.pending && m.id > 0 && isEditable(m, m.sender == me, now)) {
            return m;
        }
    }
    return std::nullopt;
}

namespace {

struct ActionName {
    MessageAction action;
    const char* value;
};

// Read in both directions, by actionValue and parseAction; react is absent because its text
// carries an emoji after a prefix.
constexpr ActionName kActionNames[] = {
    {MessageAction::reply, "reply"},   {MessageAction::copy, "copy"},
    {MessageAction::share, "share"},   {MessageAction::forward, "forward"},
    {MessageAction::star, "star"},     {MessageAction::edit, "edit"},
    {MessageAction::info, "info"},     {MessageAction::external, "external"},
    {MessageAction::report, "report"}, {MessageAction::remove, "delete"},
    {MessageAction::jumpTo, "goto"},
};

constexpr auto kReactPrefix = "react:";

}  // namespace

// An action missing from the table gives an empty string.
QString actionValue(MessageAction action, const QString& emoji) {
    if (action == MessageAction::react) {
        return QLatin1String(kReactPrefix) + emoji;
    }
    for (const ActionName& name : kActionNames) {
        if (name.action == action) {
            return QString::fromLatin1(name.value);
        }
    }
    return QString();
}

std::optional<ChosenAction> parseAction(const QString& value) {
    if (value.startsWith(QLatin1String(kReactPrefix))) {
        // "react:👍" gives react with emoji "👍"; a bare "react:" gives react with an empty emoji.
        return ChosenAction{MessageAction::react, value.mid(int(qstrlen(kReactPrefix)))};
    }
    for (const ActionName& name : kActionNames) {
        if (value == QLatin1String(name.value)) {
            return ChosenAction{name.action, QString()};
        }
    }
    return std::nullopt;
}

QList<ActionTile> actionTiles(const Message& m, bool mine, bool secret, const QDateTime& now,
                              ActionOffers offers) {
    QList<ActionTile> tiles;
    // With `live` false every tile but Delete is dropped, since Edit also requires a message that
    // is not deleted.
    const bool live = !m.deleted;
    const auto add = [&](bool when, MessageAction action, QString label,
                         ActionTile::Tone tone = ActionTile::Tone::plain) {
        if (when) {
            tiles.append({action, std::move(label), tone});
        }
    };
    using A = MessageAction;
    // The order of these calls is the order of the tiles in the sheet.
    add(live, A::reply, u"Reply"_s);
    add(live && !m.text.isEmpty(), A::copy, u"Copy"_s);
    add(live && offers.share, A::share, u"Share to other apps"_s);
    add(live && !secret && offers.forward, A::forward, u"Forward"_s);
    add(live && !secret, A::star, m.starred ? u"Unstar"_s : u"Star"_s);
    add(isEditable(m, mine, now), A::edit, u"Edit"_s);
    add(mine && live, A::info, u"Info"_s);
    add(live && !secret, A::external, u"Send via WhatsApp / SMS / email"_s);
    add(!mine && live, A::report, u"Report"_s, ActionTile::Tone::amber);
    add(true, A::remove, u"Delete"_s, ActionTile::Tone::red);
    return tiles;
}

// Without a widget to anchor to, nothing is shown and the result is none.
QCoro::Task<std::optional<QString>> showActionsSheet(QWidget* context, Message message, bool mine,
                                                     bool secret, ActionOffers offers) {
    if (!context) {
        co_return std::nullopt;
    }
    const QList<ActionTile> tiles =
        actionTiles(message, mine, secret, QDateTime::currentDateTimeUtc(), offers);
    QList<Choice> choices;
    for (const ActionTile& tile : tiles) {
        choices.append(
            {actionValue(tile.action), t(tile.label), tile.tone == ActionTile::Tone::red});
    }
    QWidget* window = context->window();
    // Guarded pointer: it becomes null if the overlay is destroyed while this coroutine still
    // holds it.
    QPointer<Overlay> overlay =
        new Overlay(window, Overlay::Place::bottom, QString(), QString(), choices);
    overlay->setObjectName(u"messageActions"_s);
    for (const ActionTile& tile : tiles) {
        // Buttons are found by their action text; unpolish and polish make the style sheet read
        // the new "tone" property.
        auto* button = overlay->panel()->findChild<QPushButton*>(actionValue(tile.action));
        if (button && tile.tone != ActionTile::Tone::plain) {
            button->setProperty("tone", tile.tone == ActionTile::Tone::red ? "danger" : "warning");
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    if (!message.deleted) {
        auto* row = new QWidget(overlay->panel());
        row->setObjectName(u"quickReactions"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, metrics::kReactionRowGap);
        for (const QString& emoji : kQuickReactions) {
            // Marks a quick reaction the user already gave, so it can be styled as given.
            bool given = false;
            for (const Reaction& r : std::as_const(message.reactions)) {
                given = given || (r.mine && r.emoji == emoji);
            }
            auto* button = new QPushButton(emoji, row);
            button->setObjectName(actionValue(MessageAction::react, emoji));
            button->setProperty("kind", "reaction");
            button->setProperty("given", given);
            button->setFixedSize(metrics::kReactionButton, metrics::kReactionButton);
            // Connected with the overlay as context, so the connection ends when the overlay is
            // destroyed.
            QObject::connect(button, &QPushButton::clicked, overlay, [o = overlay.data(), emoji] {
                o->choose(actionValue(MessageAction::react, emoji));
            });
            layout->addWidget(button);
        }
        // Any other emoji, through the picker shown in place of the sheet's content.
        if (EmojiPicker::available()) {
            auto* more = new QPushButton(u"+"_s, row);
            more->setObjectName(u"moreReactions"_s);
            more->setProperty("kind", "reaction");
            more->setToolTip(t(u"More reactions"_s));
            more->setAccessibleName(t(u"More reactions"_s));
            more->setFixedSize(metrics::kReactionButton, metrics::kReactionButton);
            QObject::connect(more, &QPushButton::clicked, overlay, [o = overlay.data(), window] {
                QWidget* panel = o->panel();
                // Hides the sheet's current content so the picker takes its place in the same
                // panel.
                for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    child->hide();
                }
                auto* picker = new EmojiPicker(panel);
                QObject::connect(picker, &EmojiPicker::picked, o, [o](const QString& emoji) {
                    o->choose(actionValue(MessageAction::react, emoji));
                });
                static_cast<QVBoxLayout*>(panel->layout())->addWidget(picker, 0, Qt::AlignHCenter);
                picker->show();
                // The panel's content changed size, so it is fitted to the window again.
                fitSheet(panel, window);
                picker->searchField()->setFocus(Qt::OtherFocusReason);
            });
            layout->addWidget(more);
        }
        // Inserted at position 0 so the reaction row sits above the action tiles.
        static_cast<QVBoxLayout*>(overlay->panel()->layout())->insertWidget(0, row);
        row->show();  // added after the sheet was shown
        fitSheet(overlay->panel(), window);
    }
    // Suspends until the overlay yields a choice or is dismissed.
    auto waiter = overlay->result().wait();
    co_return co_await waiter;
}

}  // namespace tovio
