// Data protection with the key kept in a key file: no keyring answers here (keyring_test.cpp
// covers the keyring, under with_keyring).
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

#include "log_capture.h"
#include "platform/keyring_protection.h"
#include "platform/prefs.h"
#include "support/async.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

using test::await;

// Outside with_keyring the session bus is taken away before anything connects to it, so that
// no keyring answers and the user's own keyring is never touched.
const bool withoutSessionBus = [] {
    if (qEnvironmentVariableIsEmpty("TOVIO_KEYRING_TEST")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovio-test-bus");
    }
    // Returning a value makes this run during static initialisation, before any test or keyring
    // object reads the bus address.
    return true;
}();

// Must match the text the protection code logs when it falls back to the key file, or the log
// counts below find nothing.
const QString kFallbackWarning = QStringLiteral("no desktop keyring answered");

QByteArray randomBytes(qsizetype n) {
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) {
        // bounded(256) gives 0 to 255, so every byte value, zero included, can occur.
        c = char(QRandomGenerator::global()->bounded(256));
    }
    return out;
}

// Whether protecting fails with an exception (test::await cannot carry one out of a coroutine).
QCoro::Task<bool> protectThrows(DataProtection& p, QByteArray value) {
    try {
        // An exception thrown inside protect is rethrown by co_await here; only std::runtime_error
        // is caught, so other exceptions still leave the coroutine.
        co_await p.protect(std::move(value));
    } catch (const std::runtime_error&) {
        co_return true;
    }
    co_return false;
}

class KeyFileProtection : public ::testing::Test {
  protected:
    std::unique_ptr<DataProtection> protection(const QString& profile = {}) {
        // An empty profile means the fixture's own folder, so calls without an argument share one
        // key file.
        return DataProtection::forCurrentUser(profile.isEmpty() ? dir.path() : profile);
    }
    QString keyFile() const { return KeyringProtection::keyFileFor(dir.path()); }

    test::TempDir dir;
};

TEST_F(KeyFileProtection, RoundTripsValuesOfEveryShape) {
    auto p = protection();
    const QList<QByteArray> values = {
        QByteArray(),
        QByteArray("a session token"),
        QByteArray("\0\x01\xff seed bytes with a zero \0", 28),
        randomBytes(32),
        randomBytes(100'000),
    };
    for (const QByteArray& value : values) {
        SCOPED_TRACE(value.size());
        const QByteArray blob = await(p->protect(value));
        // The expected overhead is 29 bytes: 13 for header and nonce, then 16 more. An empty value
        // gives a 29-byte blob, and the 17-byte "the session token" gives 46.
        EXPECT_EQ(blob.size(), value.size() + 29);
        // Shorter values could turn up inside random ciphertext by chance, so containment is
        // checked only from 8 bytes up.
        if (value.size() >= 8) {
            EXPECT_FALSE(blob.contains(value));
        }
        EXPECT_NE(await(p->protect(value)), blob) << "every blob has its own nonce";
        EXPECT_EQ(await(p->unprotect(blob)), value);
    }
}

TEST_F(KeyFileProtection, RefusesDamagedTruncatedAndForeignBlobs) {
    auto p = protection();
    const QByteArray blob = await(p->protect("the session token"));
    // Flips only the lowest bit of the byte at the given index, so the blob keeps its length.
    const auto flipped = [&](qsizetype at) {
        QByteArray b = blob;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    test::TempDir otherProfile;
    // Sealed under another profile folder's key file, which holds a different key because no
    // keyring is shared here.
    const QByteArray otherKeysBlob =
        await(protection(otherProfile.path())->protect("the session token"));

    const struct {
        const char* what;
        QByteArray blob;
    } cases[] = {
        {"empty", {}},
        {"header and nonce only", blob.left(13)},
        {"one byte short of the smallest blob", blob.left(28)},
        {"last tag byte cut", blob.chopped(1)},
        {"a byte appended", blob + 'x'},
        {"version byte", flipped(0)},
        {"nonce", flipped(5)},
        {"ciphertext", flipped(20)},
        {"tag", flipped(blob.size() - 1)},
        {"random bytes", randomBytes(blob.size())},
        {"sealed under another key", otherKeysBlob},
    };
    for (const auto& c : cases) {
        // Each bad blob must read as nullopt rather than throw or return partial plaintext.
        EXPECT_EQ(await(p->unprotect(c.blob)), std::nullopt) << c.what;
    }
    EXPECT_EQ(await(p->unprotect(blob)), "the session token") << "the original still opens";
}

TEST_F(KeyFileProtection, KeyFileIsPrivateAndSharedByEveryObject) {
    // Two objects that load the key at the same moment must settle on one key file.
    auto first = protection();
    auto second = protection();
    // Both tasks start before either is awaited, so the two key loads overlap.
    auto firstTask = first->protect("one");
    auto secondTask = second->protect("two");
    const QByteArray one = await(std::move(firstTask));
    const QByteArray two = await(std::move(secondTask));
    // Each object opens the other's blob, which only works if both ended up with the same key.
    EXPECT_EQ(await(first->unprotect(two)), "two");
    EXPECT_EQ(await(second->unprotect(one)), "one");

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    // Only the owner may read or write the key file, and it holds exactly 32 raw key bytes.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // Hidden entries are listed too, so a leftover temporary file from writing the key would make
    // this fail.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(keyFile()).fileName()})
        << "no temporary file is left behind";

    // A later run reads the same key.
    first.reset();
    // With both objects gone, the fresh object below can only get the key from the file on disk.
    second.reset();
    EXPECT_EQ(await(protection()->unprotect(one)), "one");
}

TEST_F(KeyFileProtection, DamagedKeyFileIsLeftAloneAndNothingIsStored) {
    {
        QFile f(keyFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Five bytes instead of 32, so the key cannot be used.
        f.write("short");
    }
    Prefs prefs(Prefs::fileFor(dir.path()));
    auto p = protection();
    EXPECT_TRUE(await(protectThrows(*p, "secret")));
    // With protect failing, storeProtected reports false and writes nothing, neither sealed nor
    // plain.
    EXPECT_FALSE(await(storeProtected(prefs, *p, "tovio_session_token", "secret")));
    EXPECT_EQ(prefs.value("tovio_session_token"), std::nullopt) << "never stored in the clear";
    QFile f(keyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The damaged file is neither replaced nor rewritten.
    EXPECT_EQ(f.readAll(), "short");
}

TEST_F(KeyFileProtection, WarnsOnceAndNeverLogsValues) {
    const QByteArray secret = "a-secret-that-must-not-be-logged";
    test::TempDir otherProfile;
    // Three objects over two profile folders, the first folder twice, still give a single fallback
    // warning in the whole process.
    for (const QString& profile : {dir.path(), otherProfile.path(), dir.path()}) {
        auto p = protection(profile);
        Prefs prefs(Prefs::fileFor(profile));
        ASSERT_TRUE(await(storeProtected(prefs, *p, "tovio_device_seed", secret)));
        EXPECT_EQ(await(loadProtected(prefs, *p, "tovio_device_seed")), secret);
    }
    // Other tests of this process may have hit the fallback first; it is still one warning.
    EXPECT_EQ(test::countLogged(kFallbackWarning), 1);
    // Neither the raw secret nor its Base64 form may appear anywhere in the log.
    EXPECT_EQ(test::countLogged(QString::fromLatin1(secret)), 0);
    EXPECT_EQ(test::countLogged(QString::fromLatin1(secret.toBase64())), 0);
}

class ProtectedPrefs : public KeyFileProtection {
  protected:
    // Declared after dir in the base class, so the folder exists before prefs and p are built from
    // it.
    Prefs prefs{Prefs::fileFor(dir.path())};
    std::unique_ptr<DataProtection> p = protection();
};

TEST_F(ProtectedPrefs, StoredValuesAreMarkedSealedAndReadBack) {
    const QByteArray token = "0123456789abcdef-token";
    ASSERT_TRUE(await(storeProtected(prefs, *p, "tovio_session_token", token)));
    const QString stored = prefs.value("tovio_session_token").value_or("");
    // The "dp1:" prefix is what marks a sealed value; what follows is not the token in clear.
    EXPECT_TRUE(stored.startsWith("dp1:"));
    EXPECT_FALSE(stored.contains(QString::fromLatin1(token)));
    EXPECT_EQ(await(loadProtected(prefs, *p, "tovio_session_token")), token);

    // After a restart: new store, new protection object.
    Prefs reopened(Prefs::fileFor(dir.path()));
    EXPECT_EQ(await(loadProtected(reopened, *protection(), "tovio_session_token")), token);
}

TEST_F(ProtectedPrefs, PlainValuesFromEarlierVersionsAreReadAsTheyAre) {
    // Values without the "dp1:" prefix come back unchanged as their UTF-8 bytes, even ones that
    // look like Base64.
    for (const QString& plain : {QStringLiteral("plain-session-token"),
                                 QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA="),
                                 QString::fromUtf8("ünïcode token")}) {
        ASSERT_TRUE(prefs.setValue("tovio_session_token", plain));
        EXPECT_EQ(await(loadProtected(prefs, *p, "tovio_session_token")), plain.toUtf8());
    }
    // A key that was never stored reads as nullopt, not as an empty value.
    EXPECT_EQ(await(loadProtected(prefs, *p, "absent")), std::nullopt);
}

TEST_F(ProtectedPrefs, BrokenMarkedValuesReadAsNone) {
    ASSERT_TRUE(await(storeProtected(prefs, *p, "good", "value")));
    QString damaged = prefs.value("good").value_or("");
    // Index 10 is inside the Base64 text after the four-character prefix, so one decoded byte near
    // the start of the blob changes.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    // The four cases are a bare prefix, text that is not Base64, valid Base64 of random bytes, and
    // a real blob with one byte changed.
    for (const QString& stored : {QStringLiteral("dp1:"), QStringLiteral("dp1:!!not base64!!"),
                                  QStringLiteral("dp1:") + randomBytes(60).toBase64(), damaged}) {
        ASSERT_TRUE(prefs.setValue("tovio_session_token", stored));
        EXPECT_EQ(await(loadProtected(prefs, *p, "tovio_session_token")), std::nullopt)
            << stored.toStdString();
    }
}

}  // namespace
}  // namespace tovio
