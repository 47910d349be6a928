/*
 * Checks that string values written through Prefs into a file come back unchanged from a new Prefs
 * on the same file, including texts that INI parsing treats specially. It also checks that
 * removals persist, and that Prefs::fileFor creates nested profile folders and places the file
 * directly inside them.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "support/temp_dir.h"

namespace tovio {
namespace {

TEST(Prefs, ValuesRoundTripThroughTheFileAndCanBeRemoved) {
    test::TempDir dir;
    const QString file = Prefs::fileFor(dir.path());
    // Texts that INI files treat specially must come back unchanged.
    const QList<std::pair<QString, QString>> values = {
        {"tovio_session_token", "abc=def; path=/#x"},
        {"tovio_session_user", QString::fromUtf8("  नमस्ते, दुनिया ")},
        {"velk.registry", R"({"apps":[1,2],"k":"v"})"},
        {"app_lang", "@Variant(not one)"},
        {"empty", ""},
    };
    {
        // The writer is destroyed at the end of this scope, before the file is opened again.
        Prefs prefs(file);
        for (const auto& [key, value] : values) {
            EXPECT_TRUE(prefs.setValue(key, value)) << key.toStdString();
        }
    }
    Prefs reopened(file);
    EXPECT_TRUE(reopened.ok());
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reopened.value(key), value) << key.toStdString();
    }
    EXPECT_EQ(reopened.value("never_written"), std::nullopt);

    EXPECT_TRUE(reopened.remove("tovio_session_token"));
    // Removing a key that was never written still reports success.
    EXPECT_TRUE(reopened.remove("never_written"));
    // Fresh Prefs objects read the file again, which shows that the removal reached it and that
    // the other keys survived.
    EXPECT_EQ(Prefs(file).value("tovio_session_token"), std::nullopt);
    EXPECT_EQ(Prefs(file).value("tovio_session_user"), values[1].second);
}

TEST(Prefs, FileForMakesTheProfileFolder) {
    test::TempDir dir;
    const QString profile = dir.file("a/b/profile");
    const QString file = Prefs::fileFor(profile);
    EXPECT_TRUE(QFileInfo(profile).isDir());
    // The file sits directly inside the profile folder, not in a folder below it.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(profile).absoluteFilePath());
    EXPECT_EQ(Prefs(file).file(), file);
}

}  // namespace
}  // namespace tovio
