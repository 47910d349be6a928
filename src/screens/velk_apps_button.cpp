/*
 * Provides the title-bar pieces of the app link. One is a help button that pushes VelkHelpPage.
 * The other is a composite widget that pairs it with an apps button, which pushes VelkAppsPage and
 * carries a badge showing velkUpdateCount. velkHooksFor bundles the callbacks the update code
 * needs; every hook except quit is guarded by a QPointer, so once the context widget is destroyed
 * they do nothing or report it as not shown. refresh keeps the badge and tooltips current on
 * VelkCounter::changed and on language changes. showEvent starts the update check only from the
 * first show of each button, after that show's frame.
 */
#include "screens/velk_apps_button.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "i18n/i18n.h"
#include "link/velk_counter.h"
#include "link/velk_link_text.h"
#include "screens/velk_apps_page.h"
#include "screens/velk_help_page.h"
#include "screens/velk_offer_bar.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/velk_after_frame.h"
#include "widgets/velk_icons.h"
#include "widgets/velk_places_host.h"

namespace tovio {

VelkUpdateHooks velkHooksFor(QWidget* context) {
    QPointer<QWidget> self(context);
    VelkUpdateHooks hooks;
    // shown is false once the widget is destroyed or is no longer on the navigator's visible page,
    // which lets callers drop late results.
    hooks.shown = [self] { return self && Navigator::shows(self); };
    hooks.notice = [self](const QString& text) {
        if (self) {
            snack(self, text);
        }
    };
    hooks.offer = [self](const QString& text, const QString& action, std::function<void()> run) {
        if (self && Navigator::shows(self)) {
            // Over the page, above the placements' bottom strip.
            QWidget* host = self->window();
            // Walks up from the context to the nearest VelkPlacesHost; when there is none, the bar
            // falls back to the top-level window.
            for (QWidget* w = self; w; w = w->parentWidget()) {
                if (qobject_cast<VelkPlacesHost*>(w)) {
                    host = w;
                    break;
                }
            }
            VelkOfferBar::show(host, text, action, std::move(run));
        }
    };
    // quit ends the application's event loop with exit code 0 and does not depend on the context
    // widget.
    hooks.quit = [] { QCoreApplication::exit(0); };
    return hooks;
}

VelkHelpButton::VelkHelpButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("velkHelp"));
    setProperty("kind", "icon");
    setText(QStringLiteral("🛟"));
    setFocusPolicy(Qt::StrongFocus);
    const QString tip = rt(QStringLiteral("Help & support"));
    setToolTip(tip);
    setAccessibleName(tip);
    connect(this, &QToolButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->push(new VelkHelpPage);
        }
    });
}

VelkAppsButton::VelkAppsButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velkAppsButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    help_ = new VelkHelpButton;
    row->addWidget(help_);
    apps_ = new QToolButton;
    apps_->setObjectName(QStringLiteral("velkApps"));
    apps_->setProperty("kind", "icon");
    apps_->setIcon(velkIcon(VelkIcon::apps, &HudTheme::onSurface));
    apps_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    apps_->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(apps_);
    // The badge is a child of the apps button, laid over its corner, and lets mouse events pass
    // through, so clicking the badge still presses the button.
    badge_ = new QLabel(apps_);
    badge_->setObjectName(QStringLiteral("velkAppsBadge"));
    badge_->setProperty("velkBadge", true);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedHeight(metrics::kVelkBadge);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(apps_, &QToolButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->push(new VelkAppsPage);
        }
    });
    connect(&velkUpdateCount(), &VelkCounter::changed, this, &VelkAppsButton::refresh);
    connect(&appLang(), &AppLang::changed, this, [this] {
        const QString tip = rt(QStringLiteral("Help & support"));
        help_->setToolTip(tip);
        help_->setAccessibleName(tip);
        refresh();
    });
    refresh();
}

// Sizes the badge to its number, at least kVelkBadge wide, and pins it to the top-right of the
// apps button using the button's size hint. For example, a 36-pixel hint and a 16-pixel badge put
// it at x = 20. At a count of zero the badge is hidden and the tooltip carries no update note.
void VelkAppsButton::refresh() {
    const int count = velkUpdateCount().value();
    badge_->setText(QString::number(count));
    badge_->setMinimumWidth(metrics::kVelkBadge);
    badge_->adjustSize();
    badge_->move(apps_->sizeHint().width() - badge_->width(), 0);
    badge_->setVisible(count > 0);
    QString tip = rt(QStringLiteral("SOLVAR apps"));
    if (count > 0) {
        tip += QStringLiteral(" · ") + rt(QStringLiteral("Update available"));
    }
    apps_->setToolTip(tip);
    apps_->setAccessibleName(tip);
}

void VelkAppsButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // checked_ stops later show events, such as the window being restored, from scheduling another
    // check from this button.
    if (checked_) {
        return;
    }
    checked_ = true;
    // After the frame that shows it (so never before the window's first frame); the check
    // itself runs once per run however often this is built.
    velkAfterFirstFrame(this, [self = QPointer<VelkAppsButton>(this)] {
        if (self) {
            velkCheckForUpdates(velkHooksFor(self));
        }
    });
}

}  // namespace tovio
