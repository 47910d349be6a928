/*
 * Checks the low-level crypto wrappers against fixed published vectors: X25519 key agreement,
 * HKDF-SHA-256, SHA-512 and AES-256-GCM. Inputs are written as hex, turned into QByteArray and
 * passed in through bytesOf. Results are copied back into QByteArray with toBytes so they compare
 * as bytes. Outputs that a primitive writes into a caller's buffer go through mutableBytes, so the
 * buffer's size sets the output length. The GCM tests also check that one AesGcm context can
 * switch between sealing and opening, and that a failed open zeroes its output and leaves the
 * context usable.
 */
#include "crypto/primitives.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace tovio::primitives {
namespace {

// QByteArray::fromHex skips characters that are not hex digits instead of reporting them, so a
// typo in a vector shortens it rather than failing here.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Works for any container with data() and size(), such as the fixed arrays the primitives return;
// the bytes are copied, so the result outlives the container.
template <typename Bytes>
QByteArray toBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Builds a writable view onto the array's own storage, so the primitive writes straight into it;
// the array must already have the wanted size, because the view cannot grow it.
Bytes mutableBytes(QByteArray& bytes) {
    return {reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size())};
}

// RFC 7748, section 6.1.
TEST(Primitives, X25519MatchesRfc7748) {
    const QByteArray alicePrivate =
        hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bobPrivate =
        hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray alicePublic =
        hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray bobPublic =
        hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const QByteArray shared =
        hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    // Each public key comes from its private scalar alone, and each side's agreement with the
    // other's public key must give the same shared secret.
    const X25519Key alice(bytesOf(alicePrivate));
    const X25519Key bob(bytesOf(bobPrivate));
    EXPECT_EQ(toBytes(alice.publicKey()), alicePublic);
    EXPECT_EQ(toBytes(bob.publicKey()), bobPublic);
    EXPECT_EQ(toBytes(alice.agree(bytesOf(bobPublic))), shared);
    EXPECT_EQ(toBytes(bob.agree(bytesOf(alicePublic))), shared);
}

TEST(Primitives, X25519RejectsBadPeerKeys) {
    const X25519Key key(bytesOf(QByteArray(32, '\x11')));
    // A 31-byte peer key is one byte short of the 32 that X25519 takes, and it is refused before
    // any agreement.
    EXPECT_THROW(key.agree(bytesOf(QByteArray(31, '\x09'))), CryptoError);
    // The zero point gives the all-zero secret, which must never become a key.
    EXPECT_THROW(key.agree(bytesOf(QByteArray(32, '\0'))), CryptoError);
    // A 16-byte private key is refused when the key object is built, not on first use.
    EXPECT_THROW(X25519Key(bytesOf(QByteArray(16, '\x01'))), CryptoError);
}

// RFC 5869, test case 1.
TEST(Primitives, HkdfMatchesRfc5869) {
    const QByteArray ikm(22, '\x0b');
    const QByteArray salt = hex("000102030405060708090a0b0c");
    const QByteArray info = hex("f0f1f2f3f4f5f6f7f8f9");
    // The 42 zero bytes set how much key material is asked for; the expected output is also 42
    // bytes.
    QByteArray okm(42, '\0');
    hkdfSha256(bytesOf(ikm), bytesOf(salt), bytesOf(info), mutableBytes(okm));
    EXPECT_EQ(okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"
                       "34007208d5b887185865"));
}

TEST(Primitives, Sha512OfAbc) {
    // FIPS 180-2, appendix C.1.
    EXPECT_EQ(toBytes(sha512(bytesOf("abc"))),
              hex("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                  "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"));
}

// Test case 16 of McGrew and Viega's published GCM vectors: AES-256, 96-bit IV, 60 bytes and
// associated data.
struct GcmVector {
    QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    QByteArray nonce = hex("cafebabefacedbaddecaf888");
    // 20 bytes of associated data; the rejection test flips its last byte, index 19.
    QByteArray aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    QByteArray plain =
        hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
            "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    QByteArray cipher =
        hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
            "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662");
    QByteArray tag = hex("76fc6ece0f4e1768cddf8853bb2d551b");
};

TEST(Primitives, AesGcmMatchesPublishedVector) {
    const GcmVector v;
    AesGcm gcm(bytesOf(v.key));
    // GCM ciphertext is exactly as long as the plaintext; the tag goes to its own 16-byte buffer.
    QByteArray out(v.plain.size(), '\0');
    QByteArray tag(16, '\0');
    gcm.seal(bytesOf(v.nonce), bytesOf(v.aad), bytesOf(v.plain), mutableBytes(out),
             mutableBytes(tag));
    EXPECT_EQ(out, v.cipher);
    EXPECT_EQ(tag, v.tag);

    // The same context opens, seals again and opens again: direction switches keep the key.
    QByteArray opened(v.cipher.size(), '\0');
    // ASSERT rather than EXPECT, so the reseal below only runs once opening has worked.
    ASSERT_TRUE(gcm.open(bytesOf(v.nonce), bytesOf(v.aad), bytesOf(v.cipher), bytesOf(v.tag),
                         mutableBytes(opened)));
    EXPECT_EQ(opened, v.plain);
    // Sealing again with the same key, nonce and associated data must reproduce the same
    // ciphertext and tag.
    gcm.seal(bytesOf(v.nonce), bytesOf(v.aad), bytesOf(v.plain), mutableBytes(out),
             mutableBytes(tag));
    EXPECT_EQ(out, v.cipher);
    EXPECT_EQ(tag, v.tag);
}

TEST(Primitives, AesGcmRejectsAnyChangeAndLeavesNoPlaintext) {
    const GcmVector v;
    AesGcm gcm(bytesOf(v.key));
    struct Case {
        const char* what;
        QByteArray nonce, aad, cipher, tag;
    };
    // Copies the array and flips the lowest bit of one byte, so each case differs from the good
    // vector in exactly one bit.
    auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    const Case cases[] = {
        {"nonce", flipped(v.nonce, 0), v.aad, v.cipher, v.tag},
        {"associated data", v.nonce, flipped(v.aad, 19), v.cipher, v.tag},
        {"no associated data", v.nonce, {}, v.cipher, v.tag},
        {"ciphertext", v.nonce, v.aad, flipped(v.cipher, 30), v.tag},
        {"tag", v.nonce, v.aad, v.cipher, flipped(v.tag, 15)},
    };
    for (const Case& c : cases) {
        // Filled with 0x55 first, so the all-zero check below proves that the failed open
        // overwrote the buffer and did not just leave it untouched.
        QByteArray out(c.cipher.size(), '\x55');
        EXPECT_FALSE(gcm.open(bytesOf(c.nonce), bytesOf(c.aad), bytesOf(c.cipher), bytesOf(c.tag),
                              mutableBytes(out)))
            << c.what;
        EXPECT_EQ(out, QByteArray(c.cipher.size(), '\0')) << c.what;
    }
    // A failed open leaves the context usable.
    QByteArray out(v.cipher.size(), '\0');
    EXPECT_TRUE(gcm.open(bytesOf(v.nonce), bytesOf(v.aad), bytesOf(v.cipher), bytesOf(v.tag),
                         mutableBytes(out)));
    EXPECT_EQ(out, v.plain);
}

}  // namespace
}  // namespace tovio::primitives
