#include <gtest/gtest.h>

#include <QApplication>

#include "ui/fonts.h"
#include "ui/keys.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tovio::useAppFonts();  // the fonts and keys of the app
    tovio::useAppKeys();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
