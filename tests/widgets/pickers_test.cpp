#include "widgets/pickers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/prefs.h"
#include "support/temp_dir.h"
#include "ui/services.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

// The file dialogs start in the user's folders, remember the last folder per kind and name their
// filters. The dialogs themselves are replaced by ones that record what they were asked.
class PickersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh profile, so no folder is remembered at the start.
        prefs_ = std::make_unique<Prefs>(Prefs::fileFor(profile_.path()));
        services().prefs = prefs_.get();
        setOpenFilesDialog([this](QWidget*, const QString& folder, const QString& filter, bool) {
            folders_ << folder;
            filters_ << filter;
            // The returned list is the user's choice; an empty answer_ stands for a cancelled
            // dialog.
            return answer_;
        });
        setSaveFileDialog([this](QWidget*, const QString& path) {
            folders_ << path;
            // value(0) gives an empty path when answer_ is empty, which stands for a cancelled
            // save.
            return answer_.value(0);
        });
    }
    // Clears the pointer before prefs_ is destroyed.
    void TearDown() override { services().prefs = nullptr; }

    // A file `name` in the folder `folder` of the test's files.
    QString file(const QString& folder, const QString& name) {
        // mkpath creates the folder, and one byte is written so the file really exists on disk.
        QDir(files_.path()).mkpath(folder);
        const QString path = files_.file(folder + u'/' + name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        return path;
    }

    test::TempDir profile_;
    test::TempDir files_;
    std::unique_ptr<Prefs> prefs_;
    QStringList answer_;
    QStringList folders_;
    QStringList filters_;
};

// The expected default folder is the platform's writable location when it exists, and the home
// folder otherwise.
QString systemFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return QDir(folder).exists() ? folder : QDir::homePath();
}

// The first two picks return files and the last two are cancelled; entries 2 and 3 show that each
// kind reopens in the folder of its own last file, not the other kind's.
TEST_F(PickersTest, EachKindStartsInItsFolderThenWhereItWasLastUsed) {
    answer_ = {file(u"papers"_s, u"a.pdf"_s)};
    ASSERT_TRUE(pickDocument(nullptr));
    answer_ = {file(u"holiday"_s, u"b.png"_s)};
    ASSERT_EQ(pickMedia(nullptr).size(), 1);
    answer_.clear();
    pickDocument(nullptr);
    pickMedia(nullptr);

    ASSERT_EQ(folders_.size(), 4);
    EXPECT_EQ(folders_[0], systemFolder(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(folders_[1], systemFolder(QStandardPaths::PicturesLocation));
    EXPECT_EQ(folders_[2], files_.file(u"papers"_s));
    EXPECT_EQ(folders_[3], files_.file(u"holiday"_s));

    // Kept in the profile: a new start of the app begins where the user left off.
    EXPECT_EQ(startFolder(FileKind::document), files_.file(u"papers"_s));
}

// A cancel stores nothing, and a remembered folder that was later deleted falls back to the
// default as well.
TEST_F(PickersTest, CancelledOrVanishedFoldersFallBack) {
    answer_.clear();
    pickDocument(nullptr);
    EXPECT_EQ(startFolder(FileKind::document), systemFolder(QStandardPaths::DocumentsLocation));

    answer_ = {file(u"gone"_s, u"c.pdf"_s)};
    pickDocument(nullptr);
    QDir(files_.file(u"gone"_s)).removeRecursively();
    EXPECT_EQ(startFolder(FileKind::document), systemFolder(QStandardPaths::DocumentsLocation));
}

TEST_F(PickersTest, FiltersAreNamed) {
    answer_.clear();
    pickDocument(nullptr);
    // The two flags decide the media filter: (true, true) gives photos and videos, and (true,
    // false) gives photos only, as the checks below require.
    pickMedia(nullptr, true, true);
    pickMedia(nullptr, true, false);
    ASSERT_EQ(filters_.size(), 3);
    EXPECT_TRUE(filters_[0].startsWith(u"Documents (*.pdf *.PDF "_s)) << filters_[0].toStdString();
    EXPECT_TRUE(filters_[1].startsWith(u"Photos & videos (*.jpg"_s)) << filters_[1].toStdString();
    EXPECT_TRUE(filters_[1].contains(u"*.mp4"_s));
    EXPECT_TRUE(filters_[2].startsWith(u"Photos (*.jpg"_s));
    EXPECT_FALSE(filters_[2].contains(u"*.mp4"_s));
}

TEST_F(PickersTest, SavingSuggestsTheNameInTheSaveFolderAndRemembersIt) {
    answer_ = {file(u"exports"_s, u"report.pdf"_s)};
    EXPECT_EQ(askSavePath(nullptr, u"report.pdf"_s), answer_.first());
    // The save dialog is given a full path, the suggested name joined to the download folder,
    // because nothing has been saved before.
    EXPECT_EQ(folders_.value(0),
              QDir(systemFolder(QStandardPaths::DownloadLocation)).filePath(u"report.pdf"_s));
    EXPECT_EQ(startFolder(FileKind::save), files_.file(u"exports"_s));
}

}  // namespace
}  // namespace tovio
