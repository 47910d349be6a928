#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tovio {

// Where the app connects and keeps its files, from the command line and the environment:
// `--origin URL` (else TOVIO_ORIGIN, else the built-in platform origin) and `--profile DIR`.
// `--share [--text TEXT] [FILE…]` hands a share to the app (see Handover).
struct LaunchOptions {
    QString origin;
    QString profileDir;
};
LaunchOptions parseLaunch(const QStringList& arguments);

// What the program around the app does with the app's window. The plain one shows it as it is;
// the Windows host places it for the monitor, themes its title bar and shows it once drawn.
class AppHost {
  public:
    virtual ~AppHost() = default;
    // Called once, when the window is built and sized.
    virtual void showWindow(QWidget& window);
};

// The app's entry: the catalogue and saved language first, then the window. The arguments are
// UTF-8 (on Windows the host converts them). Returns the exit code of the event loop.
int runApp(int argc, char** argv, AppHost* host = nullptr);

}  // namespace tovio
