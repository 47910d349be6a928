/*
 * Builds and positions a notice bar that sits at the bottom of a window until its action or close
 * button is pressed. show() removes any bar already shown in the window, then builds a label, an
 * action button and a close button, places the bar, shows it and raises it under a placements
 * host's popup. The bar filters resize and move events of its window, and of the host's child when
 * inside a placements host, and runs place() again so it stays centred at the bottom of area().
 * Either button hides the bar and schedules its deletion; the action button then runs the
 * callback.
 */
#include "screens/velk_offer_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "link/velk_link_text.h"
#include "ui/metrics.h"
#include "widgets/velk_icons.h"
#include "widgets/velk_places_host.h"

namespace tovio {

VelkOfferBar::VelkOfferBar(QWidget* window) : QFrame(window) {
    setObjectName(QStringLiteral("velkOffer"));
    setProperty("kind", "snack");
    setAttribute(Qt::WA_StyledBackground);
    // Both watches keep placement current: area() reads the host child's geometry, so its moves
    // and resizes matter as much as the window's.
    window->installEventFilter(this);
    if (auto* host = qobject_cast<VelkPlacesHost*>(window); host && host->child()) {
        host->child()->installEventFilter(this);  // strips come and go
    }
}

QRect VelkOfferBar::area() const {
    auto* parent = parentWidget();
    if (auto* host = qobject_cast<VelkPlacesHost*>(parent); host && host->child()) {
        return host->child()->geometry();
    }
    return parent->rect();
}

VelkOfferBar* VelkOfferBar::show(QWidget* window, const QString& text, const QString& action,
                                 std::function<void()> run) {
    // Only direct children are searched, so each window holds at most one bar; deleteLater lets
    // the old bar's pending events finish.
    if (auto* old = window->findChild<VelkOfferBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* bar = new VelkOfferBar(window);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(metrics::kSpaceL, metrics::kSpaceS, metrics::kSpaceS, metrics::kSpaceS);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("velkOfferText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto* act = new QPushButton(action);
    act->setObjectName(QStringLiteral("velkOfferAction"));
    act->setProperty("kind", "text");
    row->addWidget(act);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("velkOfferClose"));
    close->setProperty("kind", "icon");
    close->setIcon(velkIcon(VelkIcon::close, &HudTheme::onSnack));
    close->setAccessibleName(rt(QStringLiteral("Close")));
    row->addWidget(close);
    // The callback is moved into the lambda; the bar is hidden and scheduled for deletion before
    // run() is called.
    connect(act, &QPushButton::clicked, bar, [bar, run = std::move(run)] {
        bar->hide();
        bar->deleteLater();
        if (run) {
            run();
        }
    });
    connect(close, &QToolButton::clicked, bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    bar->place();
    // Qualified because the static show(window, text, action, run) hides the inherited no-argument
    // show() inside this class.
    bar->QFrame::show();
    bar->raise();
    // A placement's centre card stays over everything, this bar included.
    if (auto* host = qobject_cast<VelkPlacesHost*>(window); host && host->popup()) {
        bar->stackUnder(host->popup());
    }
    return bar;
}

void VelkOfferBar::place() {
    const QRect room = area();
    // The bar is as wide as the sheet width but leaves kSpaceL on each side of the room, and never
    // narrower than kNoticeMinWidth: a 500-wide room with a kSpaceL of 16 caps it at 468.
    const int width = std::min(metrics::kSheetWidth, room.width() - 2 * metrics::kSpaceL);
    setFixedWidth(std::max(metrics::kNoticeMinWidth, width));
    // Lets the height follow the wrapped text at the fixed width before move() reads height().
    adjustSize();
    move(room.x() + (room.width() - this->width()) / 2,
         room.y() + room.height() - height() - metrics::kSpaceL);
}

bool VelkOfferBar::eventFilter(QObject* watched, QEvent* event) {
    // Returning the base result lets every event still reach the watched widgets.
    if (watched->isWidgetType() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tovio
