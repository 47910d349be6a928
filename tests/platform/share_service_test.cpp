// Handing files to other apps: names written to the temporary folder, private copies, and the
// argument lists given to the desktop's programs (never a shell line).
#include "platform/share_service.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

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
    EXPECT_EQ(info.absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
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

}  // namespace
}  // namespace tovio
