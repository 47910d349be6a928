#include "app/main.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProcessEnvironment>

#include "app/tovio_app.h"
#include "i18n/i18n.h"

#ifndef TOVIO_PLATFORM_ORIGIN
#define TOVIO_PLATFORM_ORIGIN "http://127.0.0.1:8080"
#endif

namespace tovio {

LaunchOptions parseLaunch(const QStringList& arguments) {
    LaunchOptions options;
    options.origin = qEnvironmentVariable("TOVIO_ORIGIN");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--origin") && hasValue) {
            options.origin = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--origin="))) {
            options.origin = arg.mid(9);
        } else if (arg == QLatin1String("--profile") && hasValue) {
            options.profileDir = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--profile="))) {
            options.profileDir = arg.mid(10);
        }
    }
    if (options.origin.isEmpty()) {
        options.origin = QStringLiteral(TOVIO_PLATFORM_ORIGIN);
    }
    while (options.origin.endsWith(QLatin1Char('/'))) {
        options.origin.chop(1);
    }
    return options;
}

int runApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovio"));
    const LaunchOptions launch = parseLaunch(QApplication::arguments());

    AppOptions options;
    options.origin = launch.origin;
    options.profileDir = launch.profileDir;
    {
        Prefs prefs(Prefs::fileFor(launch.profileDir));
        initI18n(&prefs);
    }
    TovioApp root(std::move(options));
    root.resize(1100, 720);
    root.show();
    const int code = QApplication::exec();
    root.shutDown();
    return code;
}

}  // namespace tovio
