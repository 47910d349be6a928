/*
 * Parses the command line against a server origin, exits with 2 and the usage text on a parse
 * error, and otherwise runs the client's command in the Qt event loop.
 */
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "cli_args.h"
#include "cli_client.h"

// tovio-cli: the messenger's core without a window, for scripts and terminals.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovio"));

    tovio::cli::CliArgs args;
    try {
        QString origin = qEnvironmentVariable("TOVIO_ORIGIN");
        if (origin.isEmpty()) {
            // Used only when TOVIO_ORIGIN is unset or empty.
            origin = QStringLiteral("http://127.0.0.1:8080");
        }
        args = tovio::cli::CliArgs::parse(app.arguments().mid(1), origin);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), qPrintable(tovio::cli::usage()));
        return 2;
    }

    tovio::cli::CliClient client(std::move(args));
    int code = 1;
    // Started from the event loop, so the coroutine runs once exec is going.
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(client.run(), &app, [&](int result) {
            code = result;
            app.exit(result);
        });
    });
    app.exec();
    return code;
}
