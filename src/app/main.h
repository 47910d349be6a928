#pragma once

#include <QString>
#include <QStringList>

namespace tovio {

// Where the app connects and keeps its files, from the command line and the environment:
// `--origin URL` (else TOVIO_ORIGIN, else the built-in platform origin) and `--profile DIR`.
struct LaunchOptions {
    QString origin;
    QString profileDir;
};
LaunchOptions parseLaunch(const QStringList& arguments);

// The app's entry: the catalogue and saved language first, then the window. Returns the exit
// code of the event loop.
int runApp(int argc, char** argv);

}  // namespace tovio
