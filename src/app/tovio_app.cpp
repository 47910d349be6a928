#include "app/tovio_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/gate.h"
#include "app/home_shell.h"
#include "link/velk_link.h"
#include "store/chat_store.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "widgets/velk_places_host.h"
#include "widgets/velk_zoom.h"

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
    session_.init();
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
    // Pages go before the objects they use.
    delete navigator_;
    navigator_ = nullptr;
    auto& shared = services();
    if (shared.session == &session_) {
        shared = AppServices{};
    }
}

}  // namespace tovio
