/*
 * Builds the tray's menu and icon and keeps them in step with MessageAlerts. The constructor
 * creates the three menu actions and wires them, along with the alert and language signals. It
 * makes a QSystemTrayIcon only when the system reports a tray, then fills in the texts and icon
 * before showing it. retranslate rereads the mute state, so the middle action's text follows it,
 * and showUnread redraws the picture and tool tip on each unread change.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/message_alerts.h"
#include "i18n/i18n.h"
#include "ui/foreground.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/common.h"
#include "widgets/icons.h"

namespace tovio {

namespace {

// The logo with the count in a brand disc at its bottom right.
QIcon trayPicture(qint64 unread) {
    // The disc is a square of side kTrayBadge in the icon's bottom-right corner, and its text is
    // half the disc's height: with an icon of 32 and a badge of 16, the disc spans 16 to 32 on
    // both axes and the font is 8 pixels.
    QPixmap picture = logoIcon().pixmap(metrics::kTrayIcon, metrics::kTrayIcon);
    // A count of zero or less gives the bare logo.
    if (unread <= 0) {
        return QIcon(picture);
    }
    const HudTheme& theme = currentTheme();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(metrics::kTrayIcon - metrics::kTrayBadge,
                      metrics::kTrayIcon - metrics::kTrayBadge, metrics::kTrayBadge,
                      metrics::kTrayBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.brand);
    p.drawEllipse(disc);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(metrics::kTrayBadge / 2);
    p.setFont(font);
    p.setPen(theme.onBrand);
    p.drawText(disc, Qt::AlignCenter, badgeText(unread));
    return QIcon(picture);
}

}  // namespace

TrayIcon::TrayIcon(QWidget* window, MessageAlerts& alerts, QObject* parent)
    : QObject(parent), window_(window), alerts_(alerts), menu_(new QMenu) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    open_ = menu_->addAction(QString());
    open_->setObjectName(QStringLiteral("trayOpen"));
    connect(open_, &QAction::triggered, this, &TrayIcon::open);
    mute_ = menu_->addAction(QString());
    mute_->setObjectName(QStringLiteral("trayMute"));
    // The one action toggles: an hour's mute when nothing is muted, and unmute otherwise.
    connect(mute_, &QAction::triggered, this, [this] {
        if (alerts_.allMuted()) {
            alerts_.unmuteAll();
        } else {
            alerts_.muteAllForAnHour();
        }
    });
    menu_->addSeparator();
    quit_ = menu_->addAction(QString());
    quit_->setObjectName(QStringLiteral("trayQuit"));
    // The connection is queued so quit runs after the menu has finished handling the click.
    connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // An hour may have passed since the menu was last shown.
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::retranslate);
    connect(&alerts_, &MessageAlerts::muteChanged, this, &TrayIcon::retranslate);
    connect(&alerts_, &MessageAlerts::unreadChanged, this, &TrayIcon::showUnread);
    connect(&appLang(), &AppLang::changed, this, &TrayIcon::retranslate);

    // Without a tray the menu still exists, and showUnread returns early because tray_ stays null.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        tray_->setContextMenu(menu_);
        connect(
            tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a click or a double click opens the window; a context click shows the menu
                // set above.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    open();
                }
            });
    }
    retranslate();
    showUnread();
    if (tray_) {
        tray_->show();
    }
}

TrayIcon::~TrayIcon() {
    // The tray goes before the menu it shows as its context menu.
    delete tray_;
    delete menu_;
}

void TrayIcon::retranslate() {
    open_->setText(t(QStringLiteral("Open")));
    mute_->setText(alerts_.allMuted() ? t(QStringLiteral("Unmute"))
                                      : t(QStringLiteral("Mute all for an hour")));
    quit_->setText(t(QStringLiteral("Quit")));
}

void TrayIcon::showUnread() {
    if (!tray_) {
        return;
    }
    tray_->setIcon(trayPicture(alerts_.unread()));
    tray_->setToolTip(MessageAlerts::titleFor(alerts_.unread()));
}

void TrayIcon::open() {
    // window_ reads null once the window is destroyed; window() climbs to the top-level widget to
    // bring forward.
    if (QWidget* window = window_ ? window_->window() : nullptr) {
        bringForward(window);
    }
}

}  // namespace tovio
