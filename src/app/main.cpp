#include "app/main.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>

#include "app/share_in.h"
#include "app/single_instance.h"
#include "app/tovio_app.h"
#include "i18n/i18n.h"
#include "platform/crash_report.h"
#include "platform/media_player.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/nav.h"
#include "ui/navigator.h"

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

void AppHost::showWindow(QWidget& window) {
    window.show();
}

namespace {

// What is left of the command line once Qt has taken its own options out of it.
QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromUtf8(argv[i]);
    }
    return arguments;
}

// With TOVIO_FIRST_FRAME set the app prints the wall-clock time (milliseconds since the epoch) at
// which the sign-in screen was first painted, and quits: start-up is measured from outside.
class FirstFrameProbe : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
                if (w->objectName() == QLatin1String("loginScreen")) {
                    done_ = true;
                    QTimer::singleShot(0, qApp, [] {
                        std::printf("first frame %lld\n", QDateTime::currentMSecsSinceEpoch());
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    });
                    break;
                }
            }
        }
        return false;
    }

  private:
    bool done_ = false;
};

}  // namespace

int runApp(int argc, char** argv, AppHost* host) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovio"));
    // No display name of its own: X11 and Wayland windows add it after every title, which
    // would show "Tovio (2) — Tovio". Where a name is asked for, the app's name stands in.
    // The desktop entry the installed package ships, for the window's icon and name.
    QApplication::setDesktopFileName(QStringLiteral("com.velk.Tovio"));
    useAppFonts();
    useAppKeys();
    const QStringList arguments = argumentsOf(argc, argv);
    const LaunchOptions launch = parseLaunch(arguments);

    // One instance per profile: a later start hands its share over, brings the window
    // forward and ends here.
    const QString profileFolder = QFileInfo(Prefs::fileFor(launch.profileDir)).absolutePath();
    const Handover handover = Handover::fromArguments(arguments, QDir::currentPath());
    SingleInstance instance(profileFolder);
    if (instance.handOver(handover)) {
        std::fprintf(stderr, "tovio: handed over to the window already open for this profile\n");
        return 0;
    }
    if (!instance.listen()) {
        std::fprintf(stderr,
                     "tovio: cannot take the instance socket %s; later starts open "
                     "windows of their own\n",
                     qPrintable(QDir::toNativeSeparators(instance.name())));
    }

    // A crash of this run leaves a report in the profile; one of the last run is told below.
    const QString crashFolder = crash::reportFolder(profileFolder);
    const QString lastCrash = crash::takeLastReport(crashFolder);
    crash::install(crashFolder);
    // Opened secret media a crashed run left in the temporary folder is deleted now.
    cleanSecretTemp();

    AppOptions options;
    options.origin = launch.origin;
    options.profileDir = launch.profileDir;
    {
        Prefs prefs(Prefs::fileFor(launch.profileDir));
        initI18n(&prefs);
    }
    FirstFrameProbe probe;
    if (qEnvironmentVariableIsSet("TOVIO_FIRST_FRAME")) {
        app.installEventFilter(&probe);
    }
    TovioApp root(std::move(options));
    root.resize(1100, 720);
    receiveHandovers(instance, root);
    if (handover.share) {
        // Shown once someone is signed in and the home shell is up.
        VelkShare share = shareOf(handover);
        if (!share.text.trimmed().isEmpty() || !share.files.isEmpty()) {
            ShareInbox::instance().deliver(std::move(share));
        }
    }
    AppHost plain;
    (host ? host : &plain)->showWindow(root);
    if (!lastCrash.isEmpty()) {
        const QString where = QDir::toNativeSeparators(lastCrash);
        std::fprintf(stderr, "tovio: the last run crashed; its report: %s\n", qPrintable(where));
        QTimer::singleShot(0, &root, [&root, where] {
            snack(
                root.navigator(),
                t(QStringLiteral("Tovio closed unexpectedly last time. Its report is here: {path}"))
                    .replace(QStringLiteral("{path}"), where));
        });
    }
    const int code = QApplication::exec();
    root.shutDown();
    return code;
}

}  // namespace tovio
