/*
 * Runs SecretKeys::load against a temporary prefs file and a fake data protection, to check how a
 * device identity is created, stored and reloaded. The identity is two prefs entries: a
 * 24-hex-digit device id and a seed kept in protected form. FakeProtection's flags let each test
 * make protection locked, unavailable or slow. The tests cover first creation, taking over a plain
 * Base64 seed, replacing partial or broken entries, leaving a locked seed untouched, and two
 * overlapping first loads that agree on one identity. googletest builds a fresh fixture for each
 * test, so every test starts with empty prefs.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QRegularExpression>
#include <chrono>

#include "crypto/secret_keys.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"
#include "support/async.h"
#include "support/temp_dir.h"

namespace tovio {
namespace {

// The prefs keys that load reads and writes; tests set them directly to stage an earlier stored
// state.
const QString kIdKey = QStringLiteral("tovio_device_id");
const QString kSeedKey = QStringLiteral("tovio_device_seed");

// Stands in for the operating system: "protects" by reversing and tagging the bytes, and can
// be locked (nothing opens) or unavailable (nothing can be protected).
class FakeProtection : public DataProtection {
  public:
    // Takes the bytes by value so it can reverse them in place; the "fake:" tag is what unprotect
    // looks for.
    QCoro::Task<QByteArray> protect(QByteArray plain) override {
        if (slow) {
            // As a keyring does: the answer comes from the event loop, a while later.
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        }
        // The throw comes after the optional wait, so a slow, unavailable protection fails only
        // once the event loop has run.
        if (unavailable) {
            throw std::runtime_error("no protection here");
        }
        std::reverse(plain.begin(), plain.end());
        co_return QByteArray("fake:") + plain;
    }
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override {
        // A blob without the tag, such as a plain Base64 seed, gives nullopt, and so does every
        // blob while locked; nothing here throws, so load decides what follows.
        if (locked || !blob.startsWith("fake:")) {
            co_return std::nullopt;
        }
        // Drops the five characters of "fake:" and undoes the reversal.
        QByteArray plain = blob.mid(5);
        std::reverse(plain.begin(), plain.end());
        co_return plain;
    }

    bool locked = false;
    bool unavailable = false;
    bool slow = false;
};

// Returns the result of the load task, or lets its exception through to the test.
std::unique_ptr<SecretKeys> loadFrom(Prefs& prefs, DataProtection& protection) {
    return test::await(SecretKeys::load(prefs, protection));
}

class SecretKeysLoadTest : public ::testing::Test {
  protected:
    std::unique_ptr<SecretKeys> load() { return loadFrom(prefs, protection); }
    QString stored(const QString& key) const { return prefs.value(key).value_or("<none>"); }

    test::TempDir dir;
    // Declared after dir, so the temporary directory exists before the prefs file inside it is
    // opened.
    Prefs prefs{dir.file(QStringLiteral("tovio.ini"))};
    FakeProtection protection;
};

const QByteArray kSeed(32, '\x42');
const QString kSeedBase64 = QString::fromLatin1(kSeed.toBase64());
// The public key that follows from kSeed, used to recognise that load kept a staged seed; the
// empty device id plays no part in it.
const QString kSeedPublic = SecretKeys::fromSeed(QString(), kSeed)->publicKey();

TEST_F(SecretKeysLoadTest, FirstLoadCreatesAnIdentityThatLaterLoadsKeep) {
    const auto first = load();
    ASSERT_TRUE(first);
    // 24 lowercase hex digits, that is 12 bytes of id.
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{24}$"));
    EXPECT_TRUE(idForm.match(first->deviceId()).hasMatch()) << first->deviceId().toStdString();
    // 32 key bytes encode to 44 Base64 characters, ending in a single "=" because 32 leaves 2
    // bytes over after groups of 3.
    EXPECT_EQ(first->publicKey().size(), 44);
    EXPECT_TRUE(first->publicKey().endsWith(u'='));
    EXPECT_EQ(QByteArray::fromBase64(first->publicKey().toLatin1()).size(), 32);

    EXPECT_EQ(stored(kIdKey), first->deviceId());
    EXPECT_NE(stored(kSeedKey), QStringLiteral("<none>"));
    // The seed never lies in the clear: the stored text only opens through the protection.
    protection.locked = true;
    EXPECT_THROW(load(), CryptoError);
    protection.locked = false;

    const auto again = load();
    EXPECT_EQ(again->deviceId(), first->deviceId());
    EXPECT_EQ(again->publicKey(), first->publicKey());

    // Another installation gets another identity.
    test::TempDir otherDir;
    // A second prefs file in its own directory stands for another installation that shares the
    // same protection.
    Prefs otherPrefs(otherDir.file(QStringLiteral("tovio.ini")));
    const auto other = loadFrom(otherPrefs, protection);
    EXPECT_NE(other->deviceId(), first->deviceId());
    EXPECT_NE(other->publicKey(), first->publicKey());
}

TEST_F(SecretKeysLoadTest, AcceptsASeedStoredEarlierAsPlainBase64) {
    prefs.setValue(kIdKey, QStringLiteral("00112233445566778899aabb"));
    prefs.setValue(kSeedKey, kSeedBase64);
    const auto keys = load();
    EXPECT_EQ(keys->deviceId(), QStringLiteral("00112233445566778899aabb"));
    EXPECT_EQ(keys->publicKey(), kSeedPublic);
    // From now on it is kept protected, and still the same seed.
    EXPECT_NE(stored(kSeedKey), kSeedBase64);
    EXPECT_EQ(load()->publicKey(), kSeedPublic);
    // A locked protection now makes load fail, which shows the stored seed is in protected form
    // and is no longer read as plain Base64.
    protection.locked = true;
    EXPECT_THROW(load(), CryptoError);
}

TEST_F(SecretKeysLoadTest, APlainSeedStaysUsableWhereNothingCanBeProtected) {
    prefs.setValue(kIdKey, QStringLiteral("00112233445566778899aabb"));
    prefs.setValue(kSeedKey, kSeedBase64);
    // protect throws, yet the plain seed is still read and the stored entry is left as it was, not
    // rewritten.
    protection.unavailable = true;
    EXPECT_EQ(load()->publicKey(), kSeedPublic);
    EXPECT_EQ(stored(kSeedKey), kSeedBase64);
}

TEST_F(SecretKeysLoadTest, AHalfIdentityOrABrokenSeedIsReplacedWhole) {
    const QString oldId = QStringLiteral("00112233445566778899aabb");
    struct Case {
        const char* what;
        std::optional<QString> id;
        std::optional<QString> seed;
    };
    // Each case leaves one entry missing, empty or unusable; 16 bytes is half of the 32 a seed
    // needs.
    const Case cases[] = {
        {"only the id", oldId, std::nullopt},
        {"only the seed", std::nullopt, kSeedBase64},
        {"empty id", QString(), kSeedBase64},
        {"seed not Base64", oldId, QStringLiteral("not a seed!")},
        {"seed of 16 bytes", oldId, QString::fromLatin1(QByteArray(16, '\1').toBase64())},
    };
    for (const Case& c : cases) {
        // Both entries are cleared first, so each case starts only from what it stages itself.
        prefs.remove(kIdKey);
        prefs.remove(kSeedKey);
        if (c.id) {
            prefs.setValue(kIdKey, *c.id);
        }
        if (c.seed) {
            prefs.setValue(kSeedKey, *c.seed);
        }
        const auto keys = load();
        EXPECT_NE(keys->deviceId(), oldId) << c.what;
        EXPECT_EQ(keys->deviceId().size(), 24) << c.what;
        EXPECT_NE(keys->publicKey(), kSeedPublic) << c.what;
        EXPECT_EQ(stored(kIdKey), keys->deviceId()) << c.what;
        // For the case with no staged seed this compares against an empty string, so it only shows
        // that some seed was stored.
        EXPECT_NE(stored(kSeedKey), c.seed.value_or(QString())) << c.what;
        // What was stored is what the next run reads.
        EXPECT_EQ(load()->publicKey(), keys->publicKey()) << c.what;
    }
}

TEST_F(SecretKeysLoadTest, ALockedSeedIsKeptForALaterRun) {
    const auto keys = load();
    const QString id = stored(kIdKey);
    const QString seed = stored(kSeedKey);

    protection.locked = true;
    // A failed load must not overwrite entries it could not read; otherwise the identity would be
    // gone by the time protection unlocks.
    EXPECT_THROW(load(), CryptoError);
    EXPECT_EQ(stored(kIdKey), id);
    EXPECT_EQ(stored(kSeedKey), seed);

    protection.locked = false;
    EXPECT_EQ(load()->publicKey(), keys->publicKey());
}

TEST_F(SecretKeysLoadTest, OverlappingFirstLoadsShareOneIdentity) {
    // protect now waits 20 ms on the event loop, so both loads have started before either one has
    // stored anything.
    protection.slow = true;
    std::unique_ptr<SecretKeys> first;
    std::unique_ptr<SecretKeys> second;
    const auto loadInto = [this](std::unique_ptr<SecretKeys>& out) -> QCoro::Task<> {
        out = co_await SecretKeys::load(prefs, protection);
    };
    const auto both = [&]() -> QCoro::Task<> {
        QCoro::Task<> a = loadInto(first);  // runs up to its first wait
        QCoro::Task<> b = loadInto(second);
        co_await std::move(a);
        co_await std::move(b);
    };
    test::await(both());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->deviceId(), first->deviceId());
    EXPECT_EQ(second->publicKey(), first->publicKey());
    // What is stored is that one identity.
    EXPECT_EQ(stored(kIdKey), first->deviceId());
    protection.slow = false;
    EXPECT_EQ(load()->publicKey(), first->publicKey());
}

// On a first load where protect throws, nothing is written to prefs, not even an unprotected seed.
TEST_F(SecretKeysLoadTest, FailsWithoutStoringWhenNothingCanBeProtected) {
    protection.unavailable = true;
    EXPECT_THROW(load(), CryptoError);
    EXPECT_FALSE(prefs.value(kSeedKey).has_value());
}

}  // namespace
}  // namespace tovio
