#pragma once

// Thin wrappers over libcrypto for the secret-chat keys. Every failure throws CryptoError.
// Internal to src/crypto (and its tests); everything else goes through SecretKeys.

#include <openssl/types.h>

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstddef>
#include <span>

#include "crypto/crypto_error.h"

namespace tovio::primitives {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Key32 = std::array<unsigned char, kKeySize>;
using ConstBytes = std::span<const unsigned char>;
using Bytes = std::span<unsigned char>;

inline ConstBytes bytesOf(QByteArrayView view) {
    return {reinterpret_cast<const unsigned char*>(view.data()), std::size_t(view.size())};
}

// Fills `out` from the system's cryptographically secure random source.
void randomFill(Bytes out);

// An X25519 private key (RFC 7748); the 32-byte seed is clamped by the algorithm itself.
class X25519Key {
  public:
    explicit X25519Key(ConstBytes seed);
    ~X25519Key();
    X25519Key(const X25519Key&) = delete;
    X25519Key& operator=(const X25519Key&) = delete;

    Key32 publicKey() const;
    // The shared secret with a peer's 32-byte public key; throws for a key of another size or
    // one that gives the all-zero secret (a low-order point).
    Key32 agree(ConstBytes peerPublic) const;

  private:
    EVP_PKEY* key_ = nullptr;
};

// HKDF (RFC 5869) with HMAC-SHA-256.
void hkdfSha256(ConstBytes ikm, ConstBytes salt, ConstBytes info, Bytes out);

std::array<unsigned char, 64> sha512(ConstBytes data);

// AES-256-GCM under one key, with 12-byte nonces and 16-byte tags. The key schedule is set up
// once, so many short items under the same key cost only the cipher work.
class AesGcm {
  public:
    explicit AesGcm(ConstBytes key);
    ~AesGcm();
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    // out and plain have the same size (out may be plain itself).
    void seal(ConstBytes nonce, ConstBytes aad, ConstBytes plain, Bytes out, Bytes tag);
    // False when the tag does not verify; `out` is wiped then.
    bool open(ConstBytes nonce, ConstBytes aad, ConstBytes cipher, ConstBytes tag, Bytes out);

  private:
    void start(ConstBytes nonce, ConstBytes aad, int encrypt);
    void update(ConstBytes in, unsigned char* out);

    EVP_CIPHER_CTX* ctx_ = nullptr;
};

}  // namespace tovio::primitives
