// Crash reports: a crashing child process leaves a report and a note; the next start finds it once.
#include "platform/crash_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "support/temp_dir.h"

namespace tovio::crash {
namespace {

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A write to the first page, which is never mapped (not null, so that the undefined-behaviour
// checks of a sanitizer build let it through to the processor).
[[gnu::noinline]] void writeThrough(volatile char* nowhere) {
    *nowhere = 7;
}

class CrashReportTest : public ::testing::Test {
  protected:
    // The child is forked from this process (the default style): it writes into this folder.
    test::TempDir profile;
    QString folder = reportFolder(profile.path());
};

TEST_F(CrashReportTest, ACrashLeavesAReportThatTheNextStartFindsOnce) {
    struct Case {
        const char* name;
        void (*crash)();
        const char* says;
    };
    const Case cases[] = {
        {"invalid access",
         [] {
             volatile std::uintptr_t firstPage = 16;
             writeThrough(reinterpret_cast<volatile char*>(firstPage));
         },
         "SIGSEGV"},
        {"abort", [] { std::abort(); }, "SIGABRT"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                install(folder);
                c.crash();
            },
            "")
            << c.name;
        const QString report = takeLastReport(folder);
        ASSERT_FALSE(report.isEmpty())
            << c.name << ": " << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
        EXPECT_EQ(QFileInfo(report).absolutePath(), QFileInfo(folder).absoluteFilePath());
        const QString text = readText(report);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Tovio crashed: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
        // The stack names the frames it went through (at least the handler and the test).
        const qsizetype stack = text.indexOf(QStringLiteral("\nStack:\n"));
        ASSERT_GE(stack, 0);
        EXPECT_GE(text.mid(stack).count(QLatin1Char('\n')), 4) << text.toStdString();
        EXPECT_TRUE(takeLastReport(folder).isEmpty()) << "told twice: " << c.name;
    }
}

TEST_F(CrashReportTest, NoteWithoutAUsableReportIsDropped) {
    QDir().mkpath(folder);
    const QString note = QDir(folder).filePath(QString::fromLatin1(kLastCrashNote));
    EXPECT_TRUE(takeLastReport(folder).isEmpty());  // no note at all

    const QString outside = profile.file(QStringLiteral("tovio.ini"));
    QFile(outside).open(QIODevice::WriteOnly);
    for (const QString& named :
         {outside, QDir(folder).filePath(QStringLiteral("crash-gone.txt")), QString()}) {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(named.toUtf8());
        file.close();
        EXPECT_TRUE(takeLastReport(folder).isEmpty()) << named.toStdString();
        EXPECT_FALSE(QFile::exists(note));
    }
}

TEST_F(CrashReportTest, OnlyTheNewestReportsAreKept) {
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < 13; ++i) {
        names << QDir(folder).filePath(QStringLiteral("crash-%1-1.txt").arg(i));
        QFile file(names.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Oldest first, a minute apart.
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-60 * (13 - i));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    install(folder);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(QFile::exists(names[i]), i >= 3) << i;
    }
    // Other files of the folder are not touched.
    EXPECT_TRUE(
        QFile(QDir(folder).filePath(QStringLiteral("keep.log"))).open(QIODevice::WriteOnly));
    install(folder);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("keep.log"))));
}

}  // namespace
}  // namespace tovio::crash
