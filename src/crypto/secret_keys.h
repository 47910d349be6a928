#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>

#include "crypto/crypto_error.h"

namespace tovio {

class DataProtection;
class Prefs;

namespace primitives {
class X25519Key;
}

// What a sealed text carries: the text and, for a file caption, the real file name.
struct OpenedText {
    QString text;
    QString name;

    friend bool operator==(const OpenedText&, const OpenedText&) = default;
};

// This device's identity for secret chats and the only code that seals and opens their content.
// Each chat gets its own key, agreed by X25519 between the two devices and stretched with
// HKDF-SHA-256; items are sealed with AES-256-GCM under the chat's id as associated data.
//
// Sealed bytes: nonce (12) | ciphertext | tag (16). Sealed text: "e2e1:" + Base64 of the sealed
// bytes of the compact JSON {"t": text, "n": file name (only when given)}.
//
// Not thread-safe (UI thread only). Immutable apart from the cache of chat keys; the seed and
// every derived key are wiped when the object goes.
class SecretKeys {
  public:
    static constexpr QStringView kCipherPrefix = u"e2e1:";

    ~SecretKeys();
    SecretKeys(const SecretKeys&) = delete;
    SecretKeys& operator=(const SecretKeys&) = delete;

    // This device's keys from the preference store, created and stored on first use (the seed
    // protected for the current user). Throws CryptoError when the store cannot be read or
    // written, or when a stored seed cannot be unlocked (it is kept for a later try). Loads run
    // one at a time: one that starts while another runs waits for it and reads what it stored.
    static QCoro::Task<std::unique_ptr<SecretKeys>> load(Prefs& prefs, DataProtection& protection);
    // Keys from a known identity; the seed is the X25519 private key (32 bytes, else throws).
    static std::unique_ptr<SecretKeys> fromSeed(const QString& deviceId, QByteArrayView seed);

    // 24 lower-case hexadecimal digits.
    const QString& deviceId() const { return deviceId_; }
    // The X25519 public key in standard Base64 (44 characters).
    const QString& publicKey() const { return publicKey_; }

    // True when the text is a sealed text (starts with the prefix).
    static bool isCipher(QStringView text) {
        // Spelled out: it runs for every message shown, and the generic comparison costs more.
        return text.size() >= kCipherPrefix.size() &&
               std::equal(kCipherPrefix.begin(), kCipherPrefix.end(), text.begin());
    }

    // The associated data of a chat, which is also the HKDF info of its key.
    static QByteArray _aad(qint64 chatId);
    // The chat's 32-byte key with the given peer key (derived once, then cached).
    // Throws CryptoError when the peer key is not a valid X25519 public key in Base64.
    QByteArray _key(qint64 chatId, const QString& peerKey) const;

    QByteArray seal(qint64 chatId, const QString& peerKey, QByteArrayView plain) const;
    // Throws CryptoError when the item is too short, damaged, sealed for another chat or key,
    // or the peer key is not valid; nothing of the plaintext is returned then.
    QByteArray open(qint64 chatId, const QString& peerKey, QByteArrayView sealed) const;

    QString sealText(qint64 chatId, const QString& peerKey, const QString& text,
                     const std::optional<QString>& name = std::nullopt) const;
    // The text and name inside a sealed text, or none when it is not one or cannot be opened.
    std::optional<OpenedText> openText(qint64 chatId, const QString& peerKey,
                                       QStringView text) const noexcept;

    // The safety number of two public keys: 12 groups of 5 digits, the same whichever key
    // comes first. Throws CryptoError when a key is not valid Base64.
    static QStringList fingerprint(const QString& a, const QString& b);

  private:
    struct ChatKey;
    struct Hash {
        std::size_t operator()(const QString& text) const noexcept;
    };

    SecretKeys(QString deviceId, QByteArrayView seed);
    ChatKey& chatKey(qint64 chatId, const QString& peerKey) const;
    ChatKey& remember(qint64 chatId, const QString& peerKey, ChatKey& entry) const;

    QString deviceId_;
    QString publicKey_;
    std::array<unsigned char, 32> seed_{};
    std::unique_ptr<primitives::X25519Key> own_;
    // "<chat id>|<peer key>" -> the chat's key; only grows during the run.
    mutable std::unordered_map<QString, std::unique_ptr<ChatKey>, Hash> _cache;
    // The entry used last, found again without building its cache key.
    mutable ChatKey* last_ = nullptr;
    mutable qint64 lastChat_ = 0;
    mutable QString lastPeer_;
};

}  // namespace tovio
