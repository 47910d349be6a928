// Data protection against a real desktop keyring. Run through with_keyring (its own CTest
// entry), which starts a private, unlocked gnome-keyring; skipped anywhere else so that the
// user's own keyring is never touched.
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "log_capture.h"
#include "platform/data_protection.h"
#include "platform/keyring_protection.h"
#include "support/async.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;

template <typename J>
QCoro::Task<std::unique_ptr<J>> runJob(std::unique_ptr<J> job) {
    job->setAutoDelete(false);
    job->setKey(QString::fromLatin1(KeyringProtection::kKeyName));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job;
}

// The key as the keyring holds it; none when there is no entry.
std::optional<QByteArray> keyringKey() {
    auto job = await(runJob(std::make_unique<QKeychain::ReadPasswordJob>(
        QString::fromLatin1(KeyringProtection::kService))));
    if (job->error() == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    EXPECT_EQ(job->error(), QKeychain::NoError) << job->errorString().toStdString();
    return job->binaryData();
}

class KeyringProtectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TOVIO_KEYRING_TEST")) {
            GTEST_SKIP() << "needs the private keyring that with_keyring starts";
        }
        // Every case starts from a keyring without our key.
        auto job = await(runJob(std::make_unique<QKeychain::DeletePasswordJob>(
            QString::fromLatin1(KeyringProtection::kService))));
        ASSERT_TRUE(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            << job->errorString().toStdString();
        warningsBefore = test::countLogged(QStringLiteral("no desktop keyring answered"));
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        EXPECT_EQ(test::countLogged(QStringLiteral("no desktop keyring answered")), warningsBefore)
            << "the keyring answered, so there is no fallback";
    }
    bool keyFileExists(const test::TempDir& d) const {
        return QFileInfo::exists(KeyringProtection::keyFileFor(d.path()));
    }

    test::TempDir dir;
    qsizetype warningsBefore = 0;
};

TEST_F(KeyringProtectionTest, KeyLivesInTheKeyringNotInAFile) {
    auto p = DataProtection::forCurrentUser(dir.path());
    const QByteArray blob = await(p->protect("the session token"));
    EXPECT_EQ(await(p->unprotect(blob)), "the session token");

    const std::optional<QByteArray> key = keyringKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 32);
    EXPECT_FALSE(keyFileExists(dir));

    // The key belongs to the user, not to one profile folder.
    test::TempDir otherProfile;
    auto other = DataProtection::forCurrentUser(otherProfile.path());
    EXPECT_EQ(await(other->unprotect(blob)), "the session token");
    EXPECT_FALSE(keyFileExists(otherProfile));
    EXPECT_EQ(keyringKey(), key);
}

TEST_F(KeyringProtectionTest, OverlappingFirstUsesMakeOneKey) {
    auto p = DataProtection::forCurrentUser(dir.path());
    std::vector<QCoro::Task<QByteArray>> running;
    for (int i = 0; i < 4; ++i) {
        running.push_back(p->protect(QByteArray::number(i)));
    }
    std::vector<QByteArray> blobs;
    for (auto& task : running) {
        blobs.push_back(await(std::move(task)));
    }
    // A later run, with only the keyring's key, opens every one of them.
    auto later = DataProtection::forCurrentUser(dir.path());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(await(later->unprotect(blobs[i])), QByteArray::number(i)) << i;
    }
}

TEST_F(KeyringProtectionTest, KeyFileOfARunWithoutKeyringMovesIntoTheKeyring) {
    const QByteArray fileKey(32, '\x5a');
    {
        QFile f(KeyringProtection::keyFileFor(dir.path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(fileKey);
    }
    auto p = DataProtection::forCurrentUser(dir.path());
    const QByteArray blob = await(p->protect("sealed under the file's key"));
    EXPECT_EQ(keyringKey(), fileKey);
    EXPECT_FALSE(keyFileExists(dir));
    EXPECT_EQ(await(DataProtection::forCurrentUser(dir.path())->unprotect(blob)),
              "sealed under the file's key");
}

TEST_F(KeyringProtectionTest, DroppingTheObjectWhileTheKeyringWorksIsSafe) {
    auto p = DataProtection::forCurrentUser(dir.path());
    auto running = p->protect("never finished");
    p.reset();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(running.isReady()) << "nothing resumes into the dropped object";
}

// Run through `with_keyring --no-collection`: a keyring never used, whose question for a new
// keyring's password stays up for a moment and is then dismissed.
TEST(KeyringPromptTest, SaysWhatItWaitsForAndFallsBackToTheKeyFileWhenDismissed) {
    if (qEnvironmentVariableIsEmpty("TOVIO_KEYRING_PROMPT_TEST")) {
        GTEST_SKIP() << "needs the keyring without a collection that with_keyring starts";
    }
    const qsizetype warningsBefore = test::countLogged(QStringLiteral("no desktop keyring"));
    test::TempDir dir;
    auto p = DataProtection::forCurrentUser(dir.path());
    QList<bool> waiting;
    p->onWaitingChanged([&] { waiting.append(p->waitingForSystem()); });

    const QByteArray blob = await(p->protect("the session token"));
    EXPECT_EQ(waiting, (QList<bool>{true, false}));
    EXPECT_FALSE(keyringKey().has_value());
    // As where no keyring answers: one warning, and the key in a file only the user can read.
    EXPECT_EQ(test::countLogged(QStringLiteral("no desktop keyring")), warningsBefore + 1);
    const QFileInfo keyFile(KeyringProtection::keyFileFor(dir.path()));
    ASSERT_TRUE(keyFile.exists());
    EXPECT_EQ(keyFile.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(await(p->unprotect(blob)), "the session token");
    EXPECT_EQ(waiting.size(), 2);  // the key is kept: nothing more to wait for

    // A later use in this run reads the same file and says nothing more.
    auto later = DataProtection::forCurrentUser(dir.path());
    EXPECT_EQ(await(later->unprotect(blob)), "the session token");
    EXPECT_EQ(test::countLogged(QStringLiteral("no desktop keyring")), warningsBefore + 1);
}

}  // namespace
}  // namespace tovio
