#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "api/api.h"
#include "api/chat_service.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "store/session.h"
#include "ui/nav.h"
#include "ui/observable.h"
#include "ui/services.h"

namespace tovio {

class Gate;
class MessageAlerts;
class Navigator;
class TrayIcon;

struct AppOptions {
    QString origin;      // the server's web origin
    QString profileDir;  // preference store and device keys; empty = the user's own folders
    // Protection of the session token and device seed; none = the platform's own.
    std::unique_ptr<DataProtection> protection;
    // The D-Bus address desktop notices go to; empty = the session bus (where there is D-Bus).
    QString notifyBus;
};

// The root of the app and its window: owns the one Api, Session, ChatService and ChatScope and
// the theme mode for the whole run, shares them with every screen, and shows the gate in the
// window's navigator. Restoring the session starts at once, without being awaited.
class TovioApp : public QWidget {
    Q_OBJECT

  public:
    explicit TovioApp(AppOptions options, QWidget* parent = nullptr);
    ~TovioApp() override;

    Api& api() { return api_; }
    Session& session() { return session_; }
    ChatService& service() { return service_; }
    ChatScope& scope() { return scope_; }
    Observable<ThemeMode>& themeMode() { return themeMode_; }
    Prefs& prefs() { return prefs_; }
    Navigator* navigator() const { return navigator_; }
    // Closes every page (the home shell stops its store) and lets a sync still in flight end,
    // so that no request outlives the Api at exit.
    void shutDown();
    Gate* gate() const { return gate_; }
    MessageAlerts* alerts() const { return alerts_; }
    TrayIcon* trayIcon() const { return tray_; }

  private:
    void startAlerts(const QString& notifyBus);

    QString profileDir_;
    Prefs prefs_;
    std::unique_ptr<DataProtection> protection_;
    Api api_;
    Session session_;
    ChatService service_;
    ChatScope scope_;
    Observable<ThemeMode> themeMode_{ThemeMode::dark};
    Navigator* navigator_;
    Gate* gate_ = nullptr;
    MessageAlerts* alerts_ = nullptr;
    TrayIcon* tray_ = nullptr;
};

}  // namespace tovio
