#include "screens/message_actions.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/sheet.h"

namespace tovio {

using namespace Qt::StringLiterals;

const QStringList kQuickReactions = {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s};

namespace {

qint64 ageSecs(const Message& m, const QDateTime& now) {
    return m.createdAt->toUTC().secsTo(now.toUTC());
}

}  // namespace

bool isEditable(const Message& m, bool mine, const QDateTime& now) {
    return mine && m.kind == "text"_L1 && !m.deleted && !m.locked && m.createdAt &&
           ageSecs(m, now) < kEditWindowSecs;
}

bool canDeleteForEveryone(const Message& m, bool mine, const QDateTime& now) {
    return mine && !m.deleted && m.createdAt && ageSecs(m, now) < kDeleteWindowSecs;
}

QList<ActionTile> actionTiles(const Message& m, bool mine, bool secret, const QDateTime& now) {
    QList<ActionTile> tiles;
    const bool live = !m.deleted;
    const auto add = [&](bool when, const char* value, QString label,
                         ActionTile::Tone tone = ActionTile::Tone::plain) {
        if (when) {
            tiles.append({QString::fromLatin1(value), std::move(label), tone});
        }
    };
    add(live, "reply", u"Reply"_s);
    add(live && !m.text.isEmpty(), "copy", u"Copy"_s);
    add(live, "share", u"Share to other apps"_s);
    add(live && !secret, "forward", u"Forward"_s);
    add(live && !secret, "star", m.starred ? u"Unstar"_s : u"Star"_s);
    add(isEditable(m, mine, now), "edit", u"Edit"_s);
    add(mine && live, "info", u"Info"_s);
    add(live && !secret, "external", u"Send via WhatsApp / SMS / email"_s);
    add(!mine && live, "report", u"Report"_s, ActionTile::Tone::amber);
    add(true, "delete", u"Delete"_s, ActionTile::Tone::red);
    return tiles;
}

QCoro::Task<std::optional<QString>> showActionsSheet(QWidget* context, Message message, bool mine,
                                                     bool secret) {
    if (!context) {
        co_return std::nullopt;
    }
    QList<Choice> choices;
    for (const ActionTile& tile :
         actionTiles(message, mine, secret, QDateTime::currentDateTimeUtc())) {
        choices.append({tile.value, t(tile.label)});
    }
    QWidget* window = context->window();
    QPointer<Overlay> overlay =
        new Overlay(window, Overlay::Place::bottom, QString(), QString(), choices);
    overlay->setObjectName(u"messageActions"_s);
    for (const ActionTile& tile :
         actionTiles(message, mine, secret, QDateTime::currentDateTimeUtc())) {
        auto* button = overlay->panel()->findChild<QPushButton*>(tile.value);
        if (button && tile.tone != ActionTile::Tone::plain) {
            button->setStyleSheet(tile.tone == ActionTile::Tone::red ? u"color: #FF4D6D;"_s
                                                                     : u"color: #FFC857;"_s);
        }
    }
    if (!message.deleted) {
        auto* row = new QWidget(overlay->panel());
        row->setObjectName(u"quickReactions"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 8);
        for (const QString& emoji : kQuickReactions) {
            bool given = false;
            for (const Reaction& r : std::as_const(message.reactions)) {
                given = given || (r.mine && r.emoji == emoji);
            }
            auto* button = new QPushButton(emoji, row);
            button->setObjectName(u"react:"_s + emoji);
            button->setFixedSize(44, 44);
            button->setStyleSheet(
                given ? u"QPushButton { font-size: 20px; border: none; border-radius: 22px; "
                        "background: rgba(25,245,165,60); }"_s
                      : u"QPushButton { font-size: 20px; border: none; border-radius: 22px; "
                        "background: transparent; }"_s);
            QObject::connect(button, &QPushButton::clicked, overlay,
                             [o = overlay.data(), emoji] { o->choose(u"react:"_s + emoji); });
            layout->addWidget(button);
        }
        static_cast<QVBoxLayout*>(overlay->panel()->layout())->insertWidget(0, row);
        row->show();  // added after the sheet was shown
        // Fit the panel to its new content at the bottom of the window.
        QWidget* panel = overlay->panel();
        panel->layout()->activate();
        panel->adjustSize();
        const int height = std::min(panel->sizeHint().height(), window->height());
        panel->setGeometry(panel->x(), window->height() - height, panel->width(), height);
    }
    auto waiter = overlay->result().wait();
    co_return co_await waiter;
}

}  // namespace tovio
