// The main of a benchmark of painted pages: an offscreen window system (unless one is named) and
// the dark theme, as the app starts.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "ui/theme.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tovio::applyTheme(tovio::ThemeMode::dark);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
