// The program tells, once, where the report of a crash of its last run is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "platform/crash_report.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

// Runs tovio_desktop until its first frame; returns what it wrote to the error stream.
QString runUntilFirstFrame(const QString& profile) {
    QProcess app;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOVIO_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("TOVIO_BIN_DIR") + QStringLiteral("/tovio_desktop"),
              {QStringLiteral("--profile"), profile, QStringLiteral("--origin"),
               QStringLiteral("http://127.0.0.1:9")});
    EXPECT_TRUE(app.waitForFinished(60000));
    EXPECT_TRUE(app.readAllStandardOutput().startsWith("first frame "));
    return QString::fromUtf8(app.readAllStandardError());
}

TEST(CrashNotice, TheNextStartSaysWhereTheReportIsOnce) {
    test::TempDir profile;
    const QString folder = crash::reportFolder(profile.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = QDir(folder).filePath(QStringLiteral("crash-1-1.txt"));
    QFile(report).open(QIODevice::WriteOnly);
    QFile note(QDir(folder).filePath(QString::fromLatin1(crash::kLastCrashNote)));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(report.toUtf8());
    note.close();

    EXPECT_TRUE(runUntilFirstFrame(profile.path()).contains(report));
    EXPECT_FALSE(note.exists());
    EXPECT_TRUE(QFile::exists(report));  // the report itself stays for the user
    EXPECT_FALSE(runUntilFirstFrame(profile.path()).contains(QStringLiteral("crashed")));
}

}  // namespace
}  // namespace tovio
