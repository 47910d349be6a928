#include "app/tovio_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/gate.h"
#include "app/home_shell.h"
#include "app/message_alerts.h"
#include "app/tray_icon.h"
#include "app/tray_notifier.h"
#include "link/velk_link.h"
#include "store/chat_store.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/velk_places_host.h"
#include "widgets/velk_zoom.h"

#ifdef TOVIO_HAS_DBUS
#include "platform/dbus_notifier.h"
#include "platform/launcher_count.h"
#endif

namespace tovio {

TovioApp::TovioApp(AppOptions options, QWidget* parent)
    : QWidget(parent),
      profileDir_(options.profileDir),
      prefs_(Prefs::fileFor(options.profileDir)),
      protection_(options.protection ? std::move(options.protection)
                                     : DataProtection::forCurrentUser(options.profileDir)),
      api_(options.origin),
      session_(api_, prefs_, *protection_),
      service_(api_),
      navigator_(new Navigator) {
    setObjectName(QStringLiteral("tovioWindow"));
    setWindowTitle(QStringLiteral("Tovio"));
    auto& shared = services();
    shared.api = &api_;
    shared.session = &session_;
    shared.service = &service_;
    shared.scope = &scope_;
    shared.themeMode = &themeMode_;
    shared.prefs = &prefs_;
    shared.protection = protection_.get();
    shared.profileDir = profileDir_;

    // Every start is dark; the settings switch changes it for this run only.
    applyTheme(themeMode_.value());
    themeMode_.listen(this, [this] { switchTheme(themeMode_.value()); });

    // The sibling-app link works on the same origin and preference store, with files of its
    // own beside the profile's.
    VelkEnv link;
    link.origin = options.origin;
    link.prefs = &prefs_;
    link.supportDir = profileDir_.isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                          : profileDir_;
    setVelkEnv(link);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every page sits in the zoom layer, and that between the placements. Start-up
    // measurements leave the sibling-app link out with TOVIO_WITHOUT_LINK to compare.
    if (qEnvironmentVariableIsSet("TOVIO_WITHOUT_LINK")) {
        layout->addWidget(navigator_);
    } else {
        layout->addWidget(new VelkPlacesHost(new VelkZoom(navigator_)));
    }
    gate_ = new Gate;
    navigator_->setHome(gate_);
    startAlerts(options.notifyBus);
    // The signed-in account's chats are kept beside the preferences for a quick next start.
    session_.setCacheDir(link.supportDir);
    session_.init();
}

void TovioApp::startAlerts(const QString& notifyBus) {
    alerts_ = new MessageAlerts(this, scope_, &prefs_, this);
    tray_ = new TrayIcon(this, *alerts_, this);
    connect(alerts_, &MessageAlerts::unreadChanged, this,
            [this](qint64 unread) { setWindowTitle(MessageAlerts::titleFor(unread)); });
    auto* tray = new TrayNotifier(tray_->tray(), this);
#ifdef TOVIO_HAS_DBUS
    // The desktop's notification service; the tray's messages where it has none.
    const QDBusConnection bus =
        notifyBus.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(notifyBus, QStringLiteral("tovio-notices"));
    auto* service =
        new DbusNotifier(bus, QStringLiteral("Tovio"), QGuiApplication::desktopFileName(), this);
    alerts_->setNotifier(service);
    connect(service, &DesktopNotifier::unavailable, this,
            [this, tray] { alerts_->setNotifier(tray); });
    // The count on the task bar or dock entry, where the desktop shows one.
    auto launcher = std::make_shared<LauncherCount>(bus, QGuiApplication::desktopFileName());
    connect(alerts_, &MessageAlerts::unreadChanged, this,
            [launcher](qint64 unread) { launcher->show(unread); });
#else
    Q_UNUSED(notifyBus);
    alerts_->setNotifier(tray);
#endif
}

void TovioApp::shutDown() {
    ChatStore* store = nullptr;
    if (auto* shell = gate_ ? gate_->shell() : nullptr) {
        store = shell->store();
        store->stop();
    }
    QElapsedTimer clock;
    clock.start();
    while (store && store->syncing() && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

TovioApp::~TovioApp() {
    // Notices and the tray go first: they watch the scope and the store.
    delete tray_;
    tray_ = nullptr;
    delete alerts_;
    alerts_ = nullptr;
    // Pages go before the objects they use.
    delete navigator_;
    navigator_ = nullptr;
    auto& shared = services();
    if (shared.session == &session_) {
        shared = AppServices{};
    }
}

}  // namespace tovio
