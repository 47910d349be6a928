#include <gtest/gtest.h>

#include <QApplication>
#include <QMutex>
#include <QStringList>
#include <cstdio>

#include "ui/fonts.h"
#include "ui/keys.h"

namespace {

// Qt's own notes that say nothing about our code: the offscreen platform's missing window
// features, and the font system trying a face for a script it lacks on its way to one that has it.
constexpr const char* kHarmless[] = {
    "This plugin does not support",
    "OpenType support missing for",
    "QStandardPaths: XDG_RUNTIME_DIR not set",
};

QMutex warningsLock;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        bool harmless = false;
        for (const char* known : kHarmless) {
            harmless = harmless || message.contains(QLatin1String(known));
        }
        if (!harmless) {
            QMutexLocker lock(&warningsLock);
            warnings << message;
        }
    }
    previousHandler(type, context, message);
}

// A widget test fails when Qt warned during it: a warning is a fault it would otherwise hide
// (a painter left with saved states, a bad connection, a layout set twice). The failure is
// reported after the test, and the run exits with an error.
class FailOnQtWarnings : public ::testing::EmptyTestEventListener {
  public:
    int failed = 0;

  private:
    void OnTestStart(const ::testing::TestInfo&) override {
        QMutexLocker lock(&warningsLock);
        warnings.clear();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        QStringList seen;
        {
            QMutexLocker lock(&warningsLock);
            seen.swap(warnings);
        }
        if (seen.isEmpty()) {
            return;
        }
        ++failed;
        std::fprintf(stderr, "[  FAILED  ] %s.%s: Qt warned:\n", test.test_suite_name(),
                     test.name());
        for (const QString& warning : std::as_const(seen)) {
            std::fprintf(stderr, "    %s\n", qPrintable(warning));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    previousHandler = qInstallMessageHandler(recordWarnings);
    QApplication app(argc, argv);
    tovio::useAppFonts();  // the fonts and keys of the app
    tovio::useAppKeys();
    ::testing::InitGoogleTest(&argc, argv);
    auto* warned = new FailOnQtWarnings;  // owned by the listeners
    ::testing::UnitTest::GetInstance()->listeners().Append(warned);
    const int result = RUN_ALL_TESTS();
    if (warned->failed > 0) {
        std::fprintf(stderr, "%d test(s) made Qt warn\n", warned->failed);
        return 1;
    }
    return result;
}
