#include "crypto/secret_keys.h"

#include <openssl/crypto.h>

#include <QHashFunctions>
#include <QTimer>
#include <QVarLengthArray>
#include <QtEndian>
#include <bit>
#include <coroutine>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <type_traits>

#include "crypto/primitives.h"
#include "crypto/sealed_payload.h"
#include "platform/data_protection.h"
#include "platform/prefs.h"

namespace tovio {

namespace {

using primitives::kNonceSize;
using primitives::kTagSize;

// HKDF salt of every chat key: 18 ASCII bytes, fixed for all clients of the platform.
constexpr std::string_view kSalt = "tovio.e2e1.chatkey";
static_assert(kSalt.size() == 18);
// Associated data and HKDF info of chat c: this label followed by c in decimal.
constexpr char kAadLabel[] = "tovio.e2e1.chat:";
// Safety number: group i is the big-endian number in digest bytes [5i, 5i + 5), modulo 100000.
constexpr int kGroupBytes = 5;
constexpr int kGroups = 12;

const QString kDeviceIdKey = QStringLiteral("tovio_device_id");
const QString kSeedKey = QStringLiteral("tovio_device_seed");

constexpr qsizetype kMinSealed = qsizetype(kNonceSize + kTagSize);
// Sealed texts up to this many bytes are opened without touching the heap.
constexpr qsizetype kInlineText = 1024;

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    }
}

// Wipes secret bytes when leaving the scope, however it is left.
class Wiped {
  public:
    explicit Wiped(QByteArray& bytes) : bytes_(bytes) {}
    ~Wiped() { wipe(bytes_); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

  private:
    QByteArray& bytes_;
};

// One table per position in a quantum, each value already shifted into place. A character
// outside the alphabet ("=" included) sets the top bit, which no valid value reaches.
constexpr std::uint32_t kNotBase64 = 0x80000000u;
constexpr auto kBase64Values = [] {
    std::array<std::array<std::uint32_t, 256>, 4> values{};
    for (auto& table : values) {
        table.fill(kNotBase64);
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint32_t i = 0; i < 64; ++i) {
        const auto c = std::size_t(static_cast<unsigned char>(alphabet[i]));
        values[0][c] = i << 18;
        values[1][c] = i << 12;
        values[2][c] = i << 6;
        values[3][c] = i;
    }
    return values;
}();

std::uint32_t quantumOf(unsigned c0, unsigned c1, unsigned c2, unsigned c3) {
    return kBase64Values[0][c0 & 0xff] | kBase64Values[1][c1 & 0xff] | kBase64Values[2][c2 & 0xff] |
           kBase64Values[3][c3 & 0xff];
}

// The size of what `size` Base64 characters decode to, or -1 when they are not whole quanta.
template <typename Char>
qsizetype decodedSize(const Char* text, qsizetype size) {
    if (size % 4 != 0) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    const qsizetype padding = text[size - 1] != '=' ? 0 : text[size - 2] != '=' ? 1 : 2;
    return size / 4 * 3 - padding;
}

// Standard Base64 with padding, nothing else accepted (no white space, no URL alphabet).
// Hand-written because it runs for every message of a secret chat, and Qt's decoder is the
// largest cost of opening a short text.
//
// Decodes whole quanta into `out`, which holds decodedSize() bytes. False for anything that is
// not standard Base64; `out` then holds garbage.
template <typename Char>
bool decodeBase64(const Char* text, qsizetype size, char* out) {
    if (size == 0) {
        return true;
    }
    using Unit = std::make_unsigned_t<Char>;
    const qsizetype padding = text[size - 1] != '=' ? 0 : text[size - 2] != '=' ? 1 : 2;
    const qsizetype full = size - 4;
    // Checked once at the end, so the loop has no branch per character: `wide` catches
    // characters past the tables, `flags` any character outside the alphabet.
    std::uint64_t wide = 0;
    std::uint32_t flags = 0;
    for (qsizetype i = 0; i < full; i += 4, out += 3) {
        std::uint32_t quantum = 0;
        if constexpr (sizeof(Char) == 2) {
            // Four UTF-16 units side by side, the first in the low bits: one load where
            // memory is little-endian.
            std::uint64_t units = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&units, text + i, sizeof units);
            } else {
                for (int k = 3; k >= 0; --k) {
                    units = units << 16 | text[i + k];
                }
            }
            wide |= units;
            quantum = quantumOf(unsigned(units), unsigned(units >> 16), unsigned(units >> 32),
                                unsigned(units >> 48));
        } else {
            quantum =
                quantumOf(Unit(text[i]), Unit(text[i + 1]), Unit(text[i + 2]), Unit(text[i + 3]));
        }
        flags |= quantum;
        // Four bytes written, three kept: the last quantum below always writes the next one.
        const std::uint32_t bytes = qToBigEndian(quantum << 8);
        std::memcpy(out, &bytes, sizeof bytes);
    }
    if constexpr (sizeof(Char) == 2) {
        wide &= 0xff00ff00ff00ff00u;
    } else {
        wide = 0;
    }
    // The last quantum may end in one or two "=".
    const unsigned c0 = Unit(text[full]), c1 = Unit(text[full + 1]);
    const unsigned c2 = padding == 2 ? 'A' : Unit(text[full + 2]);
    const unsigned c3 = padding >= 1 ? 'A' : Unit(text[full + 3]);
    wide |= (c0 | c1 | c2 | c3) & ~0xffu;
    const std::uint32_t quantum = quantumOf(c0, c1, c2, c3);
    flags |= quantum;
    if (wide != 0 || (flags & kNotBase64) != 0) {
        return false;
    }
    for (qsizetype k = 0; k < 3 - padding; ++k) {
        out[k] = char(quantum >> (16 - 8 * k));
    }
    return true;
}

template <typename Char>
std::optional<QByteArray> decodeBase64(const Char* text, qsizetype size) {
    const qsizetype decoded = decodedSize(text, size);
    if (decoded < 0) {
        return std::nullopt;
    }
    QByteArray out(decoded, Qt::Uninitialized);
    if (!decodeBase64(text, size, out.data())) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> fromBase64(QByteArrayView text) {
    return decodeBase64(text.data(), text.size());
}

std::optional<QByteArray> fromBase64(QStringView text) {
    return decodeBase64(text.utf16(), text.size());
}

// Loads of the device keys take turns. On a device's first use each load writes a new identity,
// so two at once (a start and a resume overlapping) would leave the stored identity and the
// registered one apart; a later load waits for the running one and then reads what it stored.
class LoadTurns {
  public:
    static LoadTurns& instance() {
        static LoadTurns turns;  // for the whole run: a waiting load may outlive any owner
        return turns;
    }

    struct Wait {
        LoadTurns& turns;
        bool await_ready() const noexcept {
            if (turns.busy_) {
                return false;
            }
            turns.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> load) { turns.waiting_.push_back(load); }
        void await_resume() const noexcept {}
    };
    // Held by the load whose turn it is; hands the turn on when the load ends, however it ends.
    class Held {
      public:
        Held() = default;
        ~Held() { LoadTurns::instance().release(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };

    Wait take() { return Wait{*this}; }

  private:
    void release() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        // The turn passes on (busy_ stays set) from the event loop, not from inside the load
        // that is ending.
        const std::coroutine_handle<> next = waiting_.front();
        waiting_.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiting_;
};

}  // namespace

struct SecretKeys::ChatKey {
    ChatKey(const primitives::Key32& k, QByteArray associated)
        : key(k), gcm(key), aad(std::move(associated)) {}
    ~ChatKey() { OPENSSL_cleanse(key.data(), key.size()); }

    primitives::Key32 key;
    primitives::AesGcm gcm;
    QByteArray aad;
};

std::size_t SecretKeys::Hash::operator()(const QString& text) const noexcept {
    return qHash(text);
}

SecretKeys::SecretKeys(QString deviceId, QByteArrayView seed) : deviceId_(std::move(deviceId)) {
    if (seed.size() != qsizetype(seed_.size())) {
        throw CryptoError("a device seed has 32 bytes");
    }
    std::memcpy(seed_.data(), seed.data(), seed_.size());
    own_ = std::make_unique<primitives::X25519Key>(seed_);
    const primitives::Key32 pub = own_->publicKey();
    publicKey_ = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(pub.data()), qsizetype(pub.size())).toBase64());
}

SecretKeys::~SecretKeys() {
    OPENSSL_cleanse(seed_.data(), seed_.size());
}

std::unique_ptr<SecretKeys> SecretKeys::fromSeed(const QString& deviceId, QByteArrayView seed) {
    return std::unique_ptr<SecretKeys>(new SecretKeys(deviceId, seed));
}

QCoro::Task<std::unique_ptr<SecretKeys>> SecretKeys::load(Prefs& prefs,
                                                          DataProtection& protection) {
    co_await LoadTurns::instance().take();
    const LoadTurns::Held turn;
    if (!prefs.ok()) {
        throw CryptoError("the preference store cannot be read");
    }
    const QString storedId = prefs.value(kDeviceIdKey).value_or(QString());
    const bool seedStored = prefs.value(kSeedKey).has_value();
    if (!storedId.isEmpty() && seedStored) {
        std::optional<QByteArray> text = co_await loadProtected(prefs, protection, kSeedKey);
        if (!text) {
            // Most often a locked keyring: replacing the identity now would lose every
            // secret chat of this device for good, so this run goes without keys.
            throw CryptoError("the stored device seed cannot be unlocked");
        }
        const Wiped wipeText(*text);
        std::optional<QByteArray> seed = fromBase64(*text);
        if (seed) {
            const Wiped wipeSeed(*seed);
            if (seed->size() == 32) {
                std::unique_ptr<SecretKeys> keys = fromSeed(storedId, *seed);
                const std::optional<QString> raw = prefs.value(kSeedKey);
                if (raw && *raw == QLatin1String(text->constData(), text->size())) {
                    // Kept in the clear by an earlier version: protected from now on. When no
                    // protection is available it stays as it is.
                    const bool moved = co_await storeProtected(prefs, protection, kSeedKey, *text);
                    Q_UNUSED(moved);
                }
                co_return keys;
            }
        }
        // A seed that unlocks but is not one is lost already: a new identity replaces it.
    }

    std::array<unsigned char, 12> idBytes{};
    primitives::randomFill(idBytes);
    const QString id = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(idBytes.data()), qsizetype(idBytes.size()))
            .toHex());
    QByteArray seed(32, Qt::Uninitialized);
    const Wiped wipeSeed(seed);
    primitives::randomFill({reinterpret_cast<unsigned char*>(seed.data()), 32});
    QByteArray seedText = seed.toBase64();
    const Wiped wipeText(seedText);

    bool stored = prefs.setValue(kDeviceIdKey, id);
    if (stored) {
        stored = co_await storeProtected(prefs, protection, kSeedKey, seedText);
    }
    if (!stored) {
        throw CryptoError("the device keys cannot be stored");
    }
    co_return fromSeed(id, seed);
}

QByteArray SecretKeys::_aad(qint64 chatId) {
    return QByteArray(kAadLabel) + QByteArray::number(chatId);
}

SecretKeys::ChatKey& SecretKeys::chatKey(qint64 chatId, const QString& peerKey) const {
    if (last_ != nullptr && lastChat_ == chatId &&
        (lastPeer_.isSharedWith(peerKey) || lastPeer_ == peerKey)) {
        return *last_;  // a page of one chat: no look-up at all
    }
    QString cacheKey = QString::number(chatId);
    cacheKey += u'|';
    cacheKey += peerKey;
    if (const auto hit = _cache.find(cacheKey); hit != _cache.end()) {
        return remember(chatId, peerKey, *hit->second);
    }
    const std::optional<QByteArray> peer = fromBase64(peerKey);
    if (!peer || peer->size() != qsizetype(primitives::kKeySize)) {
        throw CryptoError("the peer key is not a valid key");
    }
    primitives::Key32 shared = own_->agree(primitives::bytesOf(*peer));
    QByteArray aad = _aad(chatId);
    primitives::Key32 key{};
    try {
        primitives::hkdfSha256(shared, primitives::bytesOf(QByteArrayView(kSalt)),
                               primitives::bytesOf(aad), key);
    } catch (...) {
        OPENSSL_cleanse(shared.data(), shared.size());
        throw;
    }
    OPENSSL_cleanse(shared.data(), shared.size());
    auto entry = std::make_unique<ChatKey>(key, std::move(aad));
    OPENSSL_cleanse(key.data(), key.size());
    return remember(chatId, peerKey,
                    *_cache.emplace(std::move(cacheKey), std::move(entry)).first->second);
}

SecretKeys::ChatKey& SecretKeys::remember(qint64 chatId, const QString& peerKey,
                                          ChatKey& entry) const {
    last_ = &entry;
    lastChat_ = chatId;
    lastPeer_ = peerKey;
    return entry;
}

QByteArray SecretKeys::_key(qint64 chatId, const QString& peerKey) const {
    const ChatKey& entry = chatKey(chatId, peerKey);
    return QByteArray(reinterpret_cast<const char*>(entry.key.data()), qsizetype(entry.key.size()));
}

QByteArray SecretKeys::seal(qint64 chatId, const QString& peerKey, QByteArrayView plain) const {
    ChatKey& entry = chatKey(chatId, peerKey);
    QByteArray out(kMinSealed + plain.size(), Qt::Uninitialized);
    const primitives::Bytes all{reinterpret_cast<unsigned char*>(out.data()),
                                std::size_t(out.size())};
    const auto nonce = all.first(kNonceSize);
    primitives::randomFill(nonce);
    entry.gcm.seal(nonce, primitives::bytesOf(entry.aad), primitives::bytesOf(plain),
                   all.subspan(kNonceSize, std::size_t(plain.size())), all.last(kTagSize));
    return out;
}

QByteArray SecretKeys::open(qint64 chatId, const QString& peerKey, QByteArrayView sealed) const {
    if (sealed.size() < kMinSealed) {
        throw CryptoError("not a sealed item");
    }
    ChatKey& entry = chatKey(chatId, peerKey);
    const primitives::ConstBytes all = primitives::bytesOf(sealed);
    const std::size_t size = all.size() - kMinSealed;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!entry.gcm.open(all.first(kNonceSize), primitives::bytesOf(entry.aad),
                        all.subspan(kNonceSize, size), all.last(kTagSize),
                        {reinterpret_cast<unsigned char*>(out.data()), size})) {
        throw CryptoError("the item cannot be opened");
    }
    return out;
}

QString SecretKeys::sealText(qint64 chatId, const QString& peerKey, const QString& text,
                             const std::optional<QString>& name) const {
    const QByteArray sealed = seal(chatId, peerKey, sealed_payload::write(text, name));
    return kCipherPrefix.toString() + QString::fromLatin1(sealed.toBase64());
}

std::optional<OpenedText> SecretKeys::openText(qint64 chatId, const QString& peerKey,
                                               QStringView text) const noexcept {
    if (!isCipher(text) || peerKey.isEmpty()) {
        return std::nullopt;
    }
    try {
        // A page of a secret chat opens hundreds of these in a row: the sealed bytes and the
        // payload stay on the stack, and the only allocations are the resulting texts.
        const QStringView body = text.sliced(kCipherPrefix.size());
        const qsizetype size = decodedSize(body.utf16(), body.size());
        if (size < kMinSealed) {
            return std::nullopt;
        }
        QVarLengthArray<char, kInlineText> sealed(size);
        if (!decodeBase64(body.utf16(), body.size(), sealed.data())) {
            return std::nullopt;
        }
        ChatKey& entry = chatKey(chatId, peerKey);
        const primitives::ConstBytes all = primitives::bytesOf({sealed.data(), sealed.size()});
        const std::size_t plainSize = all.size() - kMinSealed;
        QVarLengthArray<char, kInlineText> plain(size - kMinSealed);
        const primitives::Bytes out{reinterpret_cast<unsigned char*>(plain.data()), plainSize};
        if (!entry.gcm.open(all.first(kNonceSize), primitives::bytesOf(entry.aad),
                            all.subspan(kNonceSize, plainSize), all.last(kTagSize), out)) {
            return std::nullopt;
        }
        return sealed_payload::read(QByteArrayView(plain.data(), plain.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QStringList SecretKeys::fingerprint(const QString& a, const QString& b) {
    const bool aFirst = a < b;  // QString orders by UTF-16 code units
    const std::optional<QByteArray> first = fromBase64(aFirst ? a : b);
    const std::optional<QByteArray> second = fromBase64(aFirst ? b : a);
    if (!first || !second) {
        throw CryptoError("a key is not valid Base64");
    }
    const auto digest = primitives::sha512(primitives::bytesOf(*first + *second));
    static_assert(kGroups * kGroupBytes <= int(sizeof(digest)));
    QStringList groups;
    groups.reserve(kGroups);
    for (int i = 0; i < kGroups; ++i) {
        quint64 value = 0;
        for (int j = 0; j < kGroupBytes; ++j) {
            value = (value << 8) | digest[std::size_t(i * kGroupBytes + j)];
        }
        groups.append(QStringLiteral("%1").arg(value % 100000, 5, 10, QLatin1Char('0')));
    }
    return groups;
}

}  // namespace tovio
