/*
 * Encrypts and decrypts small blobs with AES-256-GCM under one 32-byte key that each object loads
 * once, from the desktop keyring through QtKeychain, or from a key file in the profile when no
 * keyring answers. protect() and unprotect() both call ensureKey(), which lets one caller load
 * while the others wait on the gate's done signal, then keeps the key in memory. loadKey() reads
 * the keyring; when it has no entry, a key file found on disk, or else a fresh random key, is
 * stored there, and on any other keyring failure the key file is read or created. Each sealed blob
 * is a version byte, a random nonce, the ciphertext and the tag, and the version byte is
 * authenticated too.
 */
#ifndef _WIN32

#include "platform/keyring_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tovio {

// Wakes the callers that wait while another one loads the key.
class KeyGate : public QObject {
    Q_OBJECT
  signals:
    // Emitted when a load ends, with or without a key.
    void done();
};

namespace {

using Key = std::array<unsigned char, 32>;

constexpr unsigned char kVersion = 1;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// 1 + 12 + 16 = 29 bytes are added to each blob; a 100-byte plaintext seals to 129 bytes.
constexpr int kOverhead = 1 + kNonceSize + kTagSize;

// A key that wipes itself when it goes.
struct SecretKey {
    Key bytes{};
    SecretKey() = default;
    SecretKey(const SecretKey&) = default;
    SecretKey& operator=(const SecretKey&) = default;
    // Copies are plain copies of the bytes, and each one wipes its own bytes when destroyed.
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

void warnFallbackOnce(const QString& why, const QString& keyFile) {
    // One warning per process, whatever the number of objects or threads.
    static std::atomic_flag warned = ATOMIC_FLAG_INIT;
    if (!warned.test_and_set()) {
        qWarning(
            "Data protection: no desktop keyring answered (%s); keeping the protection key "
            "in %s",
            qUtf8Printable(why), qUtf8Printable(keyFile));
    }
}

// --- AES-256-GCM -----------------------------------------------------------------------------

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

auto* bytes(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}
auto* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// The version byte goes in as additional authenticated data (an update with no output), so
// changing it makes open() fail. Each call draws a fresh nonce, and any failing step throws rather
// than return a blob with an unset nonce or tag.
QByteArray seal(const Key& key, const QByteArray& plain) {
    QByteArray out(kOverhead + plain.size(), Qt::Uninitialized);
    unsigned char* header = bytes(out);
    unsigned char* nonce = header + 1;
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plain.size();
    header[0] = kVersion;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    const bool ok =
        ctx && RAND_bytes(nonce, kNonceSize) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, header, 1) == 1 &&
        EVP_EncryptUpdate(ctx.get(), body, &len, bytes(plain), int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!ok) {
        throw std::runtime_error("encryption failed");
    }
    return out;
}

std::optional<QByteArray> open(const Key& key, const QByteArray& blob) {
    // Short blobs and unknown versions are refused before OpenSSL is touched; a blob of exactly 29
    // bytes holds an empty plaintext.
    if (blob.size() < kOverhead || static_cast<unsigned char>(blob[0]) != kVersion) {
        return std::nullopt;
    }
    const unsigned char* header = bytes(blob);
    const unsigned char* nonce = header + 1;
    const unsigned char* body = nonce + kNonceSize;
    const int bodySize = int(blob.size()) - kOverhead;
    // The tag is only read, but OpenSSL's interface takes a writable pointer.
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + bodySize, kTagSize);
    QByteArray plain(bodySize, Qt::Uninitialized);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The tag is handed over before the final step, which is where GCM checks it.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, header, 1) == 1 &&
        EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, body, bodySize) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &len) == 1;
    if (!ok) {
        // The buffer may already hold decrypted bytes that failed the check, so they are wiped.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// --- Key file --------------------------------------------------------------------------------

enum class FileState { Ok, Missing, Broken };

FileState readKeyFile(const QString& path, Key& out) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at the path fail to open; only a missing file counts as
    // Missing, every other open error as Broken.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return FileState::Missing;
        }
        qWarning("Data protection: cannot read the key file %s: %s", native.constData(),
                 std::strerror(errno));
        return FileState::Broken;
    }
    struct stat st {};
    ssize_t got = -1;
    // The file must be a regular file of exactly 32 bytes; any other size leaves got at -1 and the
    // file is reported as damaged.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(out.size())) {
        got = ::read(fd, out.data(), out.size());
    }
    ::close(fd);
    if (got != ssize_t(out.size())) {
        OPENSSL_cleanse(out.data(), out.size());
        qWarning("Data protection: the key file %s is damaged; it is left as it is",
                 native.constData());
        return FileState::Broken;
    }
    return FileState::Ok;
}

// Continues after partial writes and retries on EINTR; an error or a zero-byte write fails.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Puts `key` into a new key file. The file is written under a temporary name made with mode
// 0600 and then linked into place, so it is never readable by others nor seen half-written.
// When another writer got there first, `key` becomes the key already in the file.
bool createKeyFile(const QString& path, Key& key) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        qWarning("Data protection: cannot create the folder %s", qUtf8Printable(dir));
        return false;
    }
    // The temporary file sits in the same folder, so the later link stays within one filesystem.
    QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.key-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        qWarning("Data protection: cannot write in %s: %s", qUtf8Printable(dir),
                 std::strerror(errno));
        return false;
    }
    // Mode 0600 is set before any key byte is written, and fsync runs before the link so that the
    // name never points at a file whose bytes are not yet on disk.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    int linkError = 0;
    // Unlike rename, link never replaces: an existing key file gives EEXIST. The temporary name is
    // removed either way.
    if (written && ::link(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        linkError = errno;
    }
    ::unlink(temp.constData());
    if (!written || (linkError != 0 && linkError != EEXIST)) {
        qWarning("Data protection: cannot create the key file %s: %s", qUtf8Printable(path),
                 std::strerror(written ? linkError : errno));
        return false;
    }
    // On EEXIST the other writer's key is read into key; two processes starting together both end
    // with the one that linked first.
    return linkError == 0 || readKeyFile(path, key) == FileState::Ok;
}

std::optional<Key> keyFromFile(const QString& path) {
    SecretKey key;
    // A damaged file gives no key and is never overwritten; only a missing one leads to a new
    // random key.
    switch (readKeyFile(path, key.bytes)) {
        case FileState::Ok:
            return key.bytes;
        case FileState::Broken:
            return std::nullopt;
        case FileState::Missing:
            break;
    }
    if (RAND_bytes(key.bytes.data(), int(key.bytes.size())) != 1 ||
        !createKeyFile(path, key.bytes)) {
        return std::nullopt;
    }
    return key.bytes;
}

// --- Keyring ---------------------------------------------------------------------------------

// Owns a keyring job, a child of the protection object's gate (see ~KeyringProtection).
template <typename J>
class JobRef {
  public:
    // Auto-delete is off so the job stays alive after finished, for error() and the data to be
    // read; the job is deleted later when the JobRef goes.
    explicit JobRef(QObject* parent)
        : job_(new J(QString::fromLatin1(KeyringProtection::kService), parent)) {
        job_->setAutoDelete(false);
        job_->setKey(QString::fromLatin1(KeyringProtection::kKeyName));
    }
    ~JobRef() {
        if (job_) {
            job_->deleteLater();
        }
    }
    JobRef(const JobRef&) = delete;
    JobRef& operator=(const JobRef&) = delete;
    J* operator->() const { return job_; }

    // Runs the job to its end.
    QCoro::Task<QKeychain::Error> run() {
        job_->start();
        co_await qCoro(job_.data(), &QKeychain::Job::finished);
        co_return job_->error();
    }

  private:
    // A QPointer, so the destructor does nothing if the parent already deleted the job.
    QPointer<J> job_;
};

enum class KeyringState { Found, Missing, Unavailable };

struct KeyringAnswer {
    KeyringState state = KeyringState::Unavailable;
    SecretKey key;
    QString error;
};

// EntryNotFound means Missing; any other error, or an entry that is not exactly 32 bytes, leaves
// the answer Unavailable with a reason, which sends loadKey to the key file.
QCoro::Task<KeyringAnswer> readKeyring(QObject* parent) {
    JobRef<QKeychain::ReadPasswordJob> job(parent);
    const QKeychain::Error error = co_await job.run();
    KeyringAnswer answer;
    if (error == QKeychain::EntryNotFound) {
        answer.state = KeyringState::Missing;
    } else if (error != QKeychain::NoError) {
        answer.error = job->errorString();
    } else {
        const QByteArray data = job->binaryData();
        if (data.size() == qsizetype(answer.key.bytes.size())) {
            std::memcpy(answer.key.bytes.data(), data.constData(), answer.key.bytes.size());
            answer.state = KeyringState::Found;
        } else {
            answer.error = QStringLiteral("the keyring entry is not a key");
        }
    }
    co_return answer;
}

// A null text on success, else why the key could not be stored.
QCoro::Task<QString> writeKeyring(QObject* parent, const Key& key) {
    JobRef<QKeychain::WritePasswordJob> job(parent);
    job->setBinaryData(
        QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())));
    const QKeychain::Error error = co_await job.run();
    co_return error == QKeychain::NoError ? QString() : job->errorString();
}

}  // namespace

// The key file path is fixed at construction; nothing is loaded until the first protect() or
// unprotect().
KeyringProtection::KeyringProtection(const QString& profileDir)
    : keyFile_(keyFileFor(profileDir)), gate_(std::make_unique<KeyGate>()) {}

KeyringProtection::~KeyringProtection() {
    OPENSSL_cleanse(key_.data(), key_.size());
    // Keyring jobs still running are left to finish on their own: the keyring still calls back
    // into them. Nothing of ours is resumed when they end.
    for (auto* job : gate_->findChildren<QKeychain::Job*>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        job->setParent(nullptr);
        job->setAutoDelete(true);
    }
}

// Falls back from the given profile folder to the app data location and then to
// ~/.local/share/tovio.
QString KeyringProtection::keyFileFor(const QString& profileDir) {
    QString dir = profileDir;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dir.isEmpty()) {
            dir = QDir::home().filePath(QStringLiteral(".local/share/tovio"));
        }
    }
    return QDir(dir).filePath(QStringLiteral("data_protection.key"));
}

// Throws when no key can be had; the argument is taken by value so the coroutine owns it across
// the suspension.
QCoro::Task<QByteArray> KeyringProtection::protect(QByteArray plain) {
    const bool haveKey = co_await ensureKey();
    if (!haveKey) {
        throw std::runtime_error("no data protection key is available");
    }
    co_return seal(key_, plain);
}

QCoro::Task<std::optional<QByteArray>> KeyringProtection::unprotect(QByteArray blob) {
    // Blobs too short to be sealed fail before ensureKey, so they never start a keyring request.
    if (blob.size() < kOverhead) {
        co_return std::nullopt;
    }
    const bool haveKey = co_await ensureKey();
    if (!haveKey) {
        co_return std::nullopt;
    }
    co_return open(key_, blob);
}

QCoro::Task<bool> KeyringProtection::ensureKey() {
    // A loop, since done wakes every waiter: one that wakes after a failed load finds haveKey_
    // false and starts a new load itself, so a failure is never cached.
    while (loading_) {
        co_await qCoro(gate_.get(), &KeyGate::done);
    }
    if (haveKey_) {
        co_return true;
    }
    loading_ = true;
    // A keyring without a collection yet (or a locked one) asks the user first, for as long as
    // the user takes: after a moment the window says what it waits for. When the user dismisses
    // the question, the keyring fails the job and the key file takes over.
    auto* asking = new QTimer(gate_.get());
    asking->setSingleShot(true);
    QObject::connect(asking, &QTimer::timeout, gate_.get(), [this] { setWaitingForSystem(true); });
    asking->start(kAskingAfterMs);
    std::optional<Key> key;
    try {
        key = co_await loadKey();
    } catch (const std::exception& e) {
        qWarning("Data protection: cannot load the key: %s", e.what());
    }
    delete asking;  // resumed only while this object lives (see ~KeyringProtection)
    setWaitingForSystem(false);
    loading_ = false;
    // The key is copied into the member and the temporary is wiped.
    if (key) {
        key_ = *key;
        haveKey_ = true;
        OPENSSL_cleanse(key->data(), key->size());
    }
    // Emitted on failure too, so waiters can try again.
    emit gate_->done();
    co_return haveKey_;
}

QCoro::Task<std::optional<KeyringProtection::Key>> KeyringProtection::loadKey() {
    KeyringAnswer answer = co_await readKeyring(gate_.get());
    if (answer.state == KeyringState::Found) {
        co_return answer.key.bytes;
    }
    if (answer.state == KeyringState::Missing) {
        // A key file left from a run without a keyring moves into the keyring, so that what it
        // protected stays readable.
        SecretKey key;
        // The key file is only read here; it is created only on the fallback path below.
        const bool fromFile = readKeyFile(keyFile_, key.bytes) == FileState::Ok;
        if (!fromFile && RAND_bytes(key.bytes.data(), int(key.bytes.size())) != 1) {
            throw std::runtime_error("no random bytes");
        }
        answer.error = co_await writeKeyring(gate_.get(), key.bytes);
        if (answer.error.isNull()) {
            // The key file is removed only after the keyring holds its key; when storing fails,
            // the file stays and the fallback below reads it.
            if (fromFile) {
                ::unlink(QFile::encodeName(keyFile_).constData());
            }
            co_return key.bytes;
        }
    }
    // Reached when the keyring is unavailable or refused to store the key.
    warnFallbackOnce(answer.error, keyFile_);
    co_return keyFromFile(keyFile_);
}

}  // namespace tovio

#include "keyring_protection.moc"

#endif  // _WIN32
