// Handing files to other apps: names written to the temporary folder, private copies, and the
// argument lists given to the desktop's programs (never a shell line).
#include "platform/share_service.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/media_player.h"
#include "platform/secret_temp.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

struct Launches {
    QList<std::pair<QString, QStringList>> calls;
    bool starts = true;
    ProgramLauncher launcher() {
        return [this](const QString& program, const QStringList& arguments) {
            calls.append({program, arguments});
            return starts;
        };
    }
};

class ShareServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void TearDown() override {
        qputenv("TMPDIR", oldTmp);
        setShareService({});
    }
    QTemporaryDir tmp;
    QByteArray oldTmp;
    Launches launches;
};

TEST_F(ShareServiceTest, NamesLoseTheCharactersFileSystemsRefuse) {
    const struct {
        QString name;
        QString clean;
    } cases[] = {
        {u"a:b?.png"_s, u"a_b_.png"_s},
        {u"\\/:*?\"<>|"_s, u"_________"_s},
        {u"holiday 2025 (1).jpg"_s, u"holiday 2025 (1).jpg"_s},
        {u"../../etc/passwd"_s, u".._.._etc_passwd"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanFileName(c.name), c.clean) << c.name.toStdString();
    }
}

TEST_F(ShareServiceTest, TemporaryCopyIsPrivateFlushedAndNamedByTime) {
    const QByteArray bytes("\x89PNG not really", 15);
    const QString path = writePrivateTemp(bytes, u"a:b?.png"_s);
    const QFileInfo info(path);
    // In this run's folder of shared copies, inside the temporary folder.
    EXPECT_EQ(info.absolutePath(), QFileInfo(shareTempFolder()).absoluteFilePath());
    EXPECT_TRUE(info.absolutePath().startsWith(QFileInfo(tmp.path()).absoluteFilePath() + u'/'));
    EXPECT_EQ(QFile::permissions(info.absolutePath()) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              0);
    EXPECT_TRUE(QRegularExpression(u"^tv_\\d{13}_a_b_\\.png$"_s).match(info.fileName()).hasMatch())
        << info.fileName().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Two copies of one name within the same moment do not overwrite each other.
    const QString second = writePrivateTemp("other", u"a:b?.png"_s);
    EXPECT_NE(second, path);
    EXPECT_TRUE(QFile::exists(path) && QFile::exists(second));
}

TEST_F(ShareServiceTest, OpenAndShareStartProgramsWithArgumentLists) {
    setShareService(makeShareService(launches.launcher()));
    // A name a shell would act on reaches the program as one plain argument.
    const QString risky = u"x; rm -rf ~ $(id).pdf"_s;
    EXPECT_EQ(openWithDevice("pdf", risky), std::nullopt);
    ASSERT_EQ(launches.calls.size(), 1);
    EXPECT_EQ(launches.calls[0].first, u"xdg-open"_s);
    ASSERT_EQ(launches.calls[0].second.size(), 1);
    EXPECT_TRUE(launches.calls[0].second[0].endsWith(u"_x; rm -rf ~ $(id).pdf"_s));

    const QString file = writePrivateTemp("pdf", u"doc.pdf"_s);
    const ShareOutcome mailed = shareService().share(u"see $HOME"_s, file);
    EXPECT_TRUE(mailed.handed);
    EXPECT_EQ(mailed.message, u"Opened an e-mail with the file attached."_s);
    ASSERT_EQ(launches.calls.size(), 2);
    EXPECT_EQ(launches.calls[1].first, u"xdg-email"_s);
    EXPECT_EQ(launches.calls[1].second,
              (QStringList{u"--attach"_s, file, u"--body"_s, u"see $HOME"_s}));

    // Nothing starts: opening says why, sharing falls back to the clipboard.
    launches.starts = false;
    EXPECT_TRUE(openWithDevice("pdf", u"doc.pdf"_s).has_value());
    const ShareOutcome copied = shareService().share(u"caption"_s, file);
    EXPECT_TRUE(copied.handed);
    EXPECT_EQ(copied.message, u"The file is on the clipboard — paste it into another app."_s);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->urls().value(0).toLocalFile(), file);
    EXPECT_EQ(clip->text(), u"caption"_s);

    // A text alone goes to the clipboard without starting anything.
    launches.calls.clear();
    launches.starts = true;
    const ShareOutcome text = shareService().share(u"just words"_s, {});
    EXPECT_TRUE(launches.calls.isEmpty());
    EXPECT_EQ(text.message, u"Copied — paste it anywhere."_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"just words"_s);
}

// Run by the test below as a process of its own: makes a copy, writes its path to the file
// named in TOVIO_SHARE_CHILD_OUT and ends normally.
TEST(ShareCopyChild, MakesACopyAndEnds) {
    const QString out = qEnvironmentVariable("TOVIO_SHARE_CHILD_OUT");
    if (out.isEmpty()) {
        GTEST_SKIP() << "only run by CopiesOutliveTheRunAndGoAtTheNextStart";
    }
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writePrivateTemp("handed over", u"report.pdf"_s).toUtf8());
}

TEST_F(ShareServiceTest, CopiesOutliveTheRunAndGoAtTheNextStart) {
    // An earlier run made a copy and ended: the copy is still there for the other app.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, tmp.path());
    env.insert(u"TOVIO_SHARE_CHILD_OUT"_s, tmp.filePath(u"child.txt"_s));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=ShareCopyChild.*"_s});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    QFile out(tmp.filePath(u"child.txt"_s));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QString ended = QString::fromUtf8(out.readAll());
    ASSERT_TRUE(QFileInfo::exists(ended)) << ended.toStdString();

    // This run's copy, and one of another run that is still going (its folder's lock is held).
    const QString mine = writePrivateTemp("mine", u"mine.txt"_s);
    EXPECT_NE(QFileInfo(mine).absolutePath(), QFileInfo(ended).absolutePath());
    const QString running = QFileInfo(mine).absolutePath() + u"/../running-run"_s;
    ASSERT_TRUE(QDir().mkpath(running));
    QLockFile held(running + u"/.lock"_s);
    ASSERT_TRUE(held.tryLock(0));
    QFile theirs(running + u"/tv_1_theirs.txt"_s);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.close();

    // The start-up clean-up removes the ended run's folder and nothing that is still in use.
    cleanSecretTemp();
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(ended).absolutePath()));
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(theirs.fileName()));
    held.unlock();
}

}  // namespace
}  // namespace tovio
