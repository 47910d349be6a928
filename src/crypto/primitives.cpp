/*
 * Wraps libcrypto for X25519 key agreement, HKDF-SHA-256, SHA-512, random bytes and AES-256-GCM,
 * and turns every failed call into a CryptoError through fail(). Handles made inside a function
 * are freed by the unique_ptr deleters; the two classes free theirs in their destructors. AesGcm
 * sets its key into one cipher context at construction. Each seal or open then resets only the
 * nonce and direction in start(), feeds the associated data, streams the body through update() and
 * finishes with the tag.
 */
#include "crypto/primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace tovio::primitives {

namespace {

// The message names only the failed step, so callers can pass fixed text and nothing secret ever
// reaches the exception.
[[noreturn]] void fail(const char* what) {
    throw CryptoError(what);
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// Fetched once: an explicit fetch spares the provider look-up on every initialisation.
const EVP_CIPHER* aes256Gcm() {
    // A function-local static is initialised once, even across threads; if the fetch throws,
    // initialisation is attempted again on the next call.
    static const EVP_CIPHER* const cipher = [] {
        EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        if (fetched == nullptr) {
            fail("AES-256-GCM is not available");
        }
        return fetched;
    }();
    return cipher;
}

void requireSize(ConstBytes bytes, std::size_t size, const char* what) {
    if (bytes.size() != size) {
        fail(what);
    }
}

}  // namespace

void randomFill(Bytes out) {
    // RAND_bytes takes an int length, so a span longer than INT_MAX is refused instead of being
    // silently truncated.
    if (out.size() > INT_MAX || RAND_bytes(out.data(), int(out.size())) != 1) {
        fail("the random source failed");
    }
}

X25519Key::X25519Key(ConstBytes seed) {
    requireSize(seed, kKeySize, "an X25519 private key has 32 bytes");
    // The library clamps the raw 32-byte seed itself, so any 32 bytes make a usable private key.
    key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, seed.data(), seed.size());
    if (key_ == nullptr) {
        fail("X25519 key set-up failed");
    }
}

X25519Key::~X25519Key() {
    EVP_PKEY_free(key_);
}

Key32 X25519Key::publicKey() const {
    Key32 out{};
    std::size_t size = out.size();
    // size goes in as the buffer length and comes back as the written length; anything but 32
    // counts as failure.
    if (EVP_PKEY_get_raw_public_key(key_, out.data(), &size) != 1 || size != out.size()) {
        fail("X25519 public key failed");
    }
    return out;
}

Key32 X25519Key::agree(ConstBytes peerPublic) const {
    requireSize(peerPublic, kKeySize, "an X25519 public key has 32 bytes");
    // A malformed peer key gives a null handle here, which the combined check below reports.
    const std::unique_ptr<EVP_PKEY, PkeyFree> peer(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, peerPublic.data(), peerPublic.size()));
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
    Key32 out{};
    std::size_t size = out.size();
    // Every failed step takes this one branch, and out is wiped first so no partial secret is left
    // behind.
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), out.data(), &size) != 1 || size != out.size()) {
        OPENSSL_cleanse(out.data(), out.size());
        fail("X25519 key agreement failed");
    }
    return out;
}

void hkdfSha256(ConstBytes ikm, ConstBytes salt, ConstBytes info, Bytes out) {
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    // A failed fetch yields a null context, so one check covers both handles.
    const std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx) {
        fail("HKDF is not available");
    }
    // The parameter API takes non-const pointers but only reads through them.
    auto octets = [](const char* name, ConstBytes bytes) {
        return OSSL_PARAM_construct_octet_string(name, const_cast<unsigned char*>(bytes.data()),
                                                 bytes.size());
    };
    // The parameter wants a mutable char buffer; size 0 makes the library take the string's
    // length.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        octets(OSSL_KDF_PARAM_KEY, ikm),
        octets(OSSL_KDF_PARAM_SALT, salt),
        octets(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    // The output length is out.size(); HKDF-SHA-256 yields at most 255 × 32 = 8160 bytes, so
    // longer requests fail here.
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        fail("HKDF failed");
    }
}

std::array<unsigned char, 64> sha512(ConstBytes data) {
    std::array<unsigned char, 64> out{};
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha512(), nullptr) != 1 ||
        size != out.size()) {
        fail("SHA-512 failed");
    }
    return out;
}

AesGcm::AesGcm(ConstBytes key) {
    requireSize(key, kKeySize, "an AES-256 key has 32 bytes");
    ctx_ = EVP_CIPHER_CTX_new();
    // Direction 1 with no IV only installs the key; start() supplies the nonce later. Freeing a
    // null context does nothing.
    if (ctx_ == nullptr ||
        EVP_CipherInit_ex2(ctx_, aes256Gcm(), key.data(), nullptr, 1, nullptr) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        fail("AES-256-GCM set-up failed");
    }
}

AesGcm::~AesGcm() {
    EVP_CIPHER_CTX_free(ctx_);
}

void AesGcm::start(ConstBytes nonce, ConstBytes aad, int encrypt) {
    // Checked before the init call because the context keeps GCM's default 12-byte IV length.
    requireSize(nonce, kNonceSize, "an AES-GCM nonce has 12 bytes");
    // Only the nonce and the direction change: the key schedule from the constructor stays.
    if (EVP_CipherInit_ex2(ctx_, nullptr, nullptr, nonce.data(), encrypt, nullptr) != 1) {
        fail("AES-256-GCM start failed");
    }
    // Associated data goes through update with no output buffer; empty data needs no call.
    if (!aad.empty()) {
        int written = 0;
        if (aad.size() > INT_MAX ||
            EVP_CipherUpdate(ctx_, nullptr, &written, aad.data(), int(aad.size())) != 1) {
            fail("AES-256-GCM associated data failed");
        }
    }
}

void AesGcm::update(ConstBytes in, unsigned char* out) {
    // EVP lengths are ints: large files go through in slices of 1 GiB.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    for (std::size_t done = 0; done < in.size();) {
        // GCM writes exactly as much as it reads, so each slice must report size written; a 3.5
        // GiB input runs as 1, 1, 1 and 0.5 GiB.
        const std::size_t size = std::min(kSlice, in.size() - done);
        int written = 0;
        if (EVP_CipherUpdate(ctx_, out + done, &written, in.data() + done, int(size)) != 1 ||
            std::size_t(written) != size) {
            fail("AES-256-GCM failed");
        }
        done += size;
    }
}

void AesGcm::seal(ConstBytes nonce, ConstBytes aad, ConstBytes plain, Bytes out, Bytes tag) {
    requireSize(out, plain.size(), "AES-GCM output size");
    requireSize(tag, kTagSize, "an AES-GCM tag has 16 bytes");
    start(nonce, aad, 1);
    update(plain, out.data());
    unsigned char rest[16];  // GCM is a stream mode: the final step writes nothing
    int written = 0;
    // The tag exists only once the final step has run, so it is read after it.
    if (EVP_CipherFinal_ex(ctx_, rest, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag.data()) != 1) {
        fail("AES-256-GCM failed");
    }
}

bool AesGcm::open(ConstBytes nonce, ConstBytes aad, ConstBytes cipher, ConstBytes tag, Bytes out) {
    // Wrong sizes throw, while only a tag mismatch returns false.
    requireSize(out, cipher.size(), "AES-GCM output size");
    requireSize(tag, kTagSize, "an AES-GCM tag has 16 bytes");
    start(nonce, aad, 0);
    update(cipher, out.data());
    unsigned char rest[16];
    int written = 0;
    // Straight to the cipher's parameters: the control call would build the same list first.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG,
                                          const_cast<unsigned char*>(tag.data()), tag.size()),
        OSSL_PARAM_construct_end(),
    };
    // The expected tag must be set before the final step, which does the verification; on failure
    // the decrypted bytes are wiped so unverified plaintext never reaches the caller.
    if (EVP_CIPHER_CTX_set_params(ctx_, params) != 1 ||
        EVP_CipherFinal_ex(ctx_, rest, &written) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    return true;
}

}  // namespace tovio::primitives
