/*
 * Tests SecretKeys built from fixed seeds: deriving the public key, agreeing a per-chat key,
 * sealing and opening raw bytes and texts, and the fingerprint. Two instances act as the two sides
 * of a chat, so each test seals with one and opens with the other, passing the chat id and the
 * peer's Base64 public key. A sealed text is the "e2e1:" prefix followed by Base64 of the sealed
 * bytes, and its payload is compact JSON with a text member and an optional name; a fixed sealed
 * text pins that format. The failure tests check that open throws CryptoError while openText
 * returns nullopt for any bad input.
 */
#include "crypto/secret_keys.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tovio {

// Lets googletest print OpenedText values in failure messages; it sits in namespace tovio so that
// argument-dependent lookup finds it.
void PrintTo(const OpenedText& opened, std::ostream* out) {
    *out << "(\"" << opened.text.toStdString() << "\", \"" << opened.name.toStdString() << "\")";
}

namespace {

// The RFC 7748 key pairs serve as two devices, so their public keys are known values.
const QByteArray kAliceSeed =
    QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kBobSeed =
    QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
// Base64 of the public keys that follow from the two seeds above.
const QString kAlicePublic = QStringLiteral("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");
const QString kBobPublic = QStringLiteral("3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=");
// Sealed once by alice for bob in chat 7: {"t":"golden","n":"a.txt"}.
const QString kGolden =
    QStringLiteral("e2e1:DoKpUlfciXcwWQCNCkR6YJ9kulO5TgxIAx29XqLp/gRp6h0ZFxRxd4miHKFO1kJMXbETkoSm");

class SecretKeysTest : public ::testing::Test {
  protected:
    // A sealed text around payload bytes of our choosing.
    QString sealedPayload(const QByteArray& payload, qint64 chat = 7) const {
        // Seals the bytes directly, bypassing sealText's JSON writer, so tests can hand openText
        // payloads that the writer would never produce.
        return QStringLiteral("e2e1:") +
               QString::fromLatin1(alice->seal(chat, kBobPublic, payload).toBase64());
    }

    // Rebuilt for each test; the device ids are arbitrary and play no part in the keys.
    std::unique_ptr<SecretKeys> alice = SecretKeys::fromSeed(QStringLiteral("a1"), kAliceSeed);
    std::unique_ptr<SecretKeys> bob = SecretKeys::fromSeed(QStringLiteral("b2"), kBobSeed);
};

TEST_F(SecretKeysTest, IdentityFromSeed) {
    EXPECT_EQ(alice->deviceId(), QStringLiteral("a1"));
    EXPECT_EQ(alice->publicKey(), kAlicePublic);
    EXPECT_EQ(bob->publicKey(), kBobPublic);
    // A 31-byte seed is refused.
    EXPECT_THROW(SecretKeys::fromSeed(QStringLiteral("x"), QByteArray(31, '\1')), CryptoError);
}

TEST_F(SecretKeysTest, ChatKeyIsAgreedByBothSidesAndFixedForAllClients) {
    // X25519 of the two pairs, HKDF-SHA-256 with the platform's salt and chat 7's label.
    const QByteArray expected =
        QByteArray::fromHex("47e84b37a8300b583860e751d3f8227b7553d144f49ab9f8fefdfae98cd722c7");
    // _key gives a 32-byte chat key, and both sides reach the same value from their own seed and
    // the other side's public key.
    EXPECT_EQ(alice->_key(7, kBobPublic), expected);
    EXPECT_EQ(bob->_key(7, kAlicePublic), expected);
    EXPECT_EQ(alice->_key(7, kBobPublic), expected);  // again, from the cache
    // Another chat id gives another key, so an item sealed for one chat does not open in another.
    EXPECT_NE(alice->_key(8, kBobPublic), expected);
}

TEST_F(SecretKeysTest, BytesRoundTrip) {
    // Sizes around the 16-byte mark, plus an empty and a 1 MiB plaintext.
    for (const qsizetype size : {0, 1, 15, 16, 17, 1000, 1 << 20}) {
        QByteArray plain(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            plain[i] = char(i * 7);
        }
        const QByteArray sealed = alice->seal(42, kBobPublic, plain);
        // Each item is 28 bytes longer than its plaintext; the damage tests below treat the start
        // of the item as the nonce and its end as the tag.
        EXPECT_EQ(sealed.size(), size + 28);
        EXPECT_EQ(bob->open(42, kAlicePublic, sealed), plain) << size;
        // The sender can open its own item as well, because the chat key is the same from both
        // sides.
        EXPECT_EQ(alice->open(42, kBobPublic, sealed), plain) << size;
    }
    // A fresh nonce every time.
    EXPECT_NE(alice->seal(42, kBobPublic, "same"), alice->seal(42, kBobPublic, "same"));
}

TEST_F(SecretKeysTest, OpenFailsForForeignOrDamagedItems) {
    const QByteArray sealed = alice->seal(7, kBobPublic, "meet at noon");
    // Flips the top bit of one byte in a copy of the item.
    auto flipped = [&](qsizetype at) {
        QByteArray copy = sealed;
        copy[at] = char(copy[at] ^ 0x80);
        return copy;
    };
    const QString carolPublic = SecretKeys::fromSeed("c", QByteArray(32, '\7'))->publicKey();
    struct Case {
        const char* what;
        qint64 chat;
        QString peer;
        QByteArray item;
    };
    // Each case must throw: 27 bytes is one short of the 28-byte overhead, and the last three peer
    // keys cannot be used for agreement at all.
    const Case cases[] = {
        {"another chat", 8, kAlicePublic, sealed},
        {"another peer", 7, carolPublic, sealed},
        {"nonce damaged", 7, kAlicePublic, flipped(0)},
        {"ciphertext damaged", 7, kAlicePublic, flipped(14)},
        {"tag damaged", 7, kAlicePublic, flipped(sealed.size() - 1)},
        {"tag cut off", 7, kAlicePublic, sealed.left(sealed.size() - 1)},
        {"27 bytes", 7, kAlicePublic, sealed.left(27)},
        {"empty", 7, kAlicePublic, {}},
        {"peer key not Base64", 7, QStringLiteral("not a key"), sealed},
        {"peer key of 31 bytes", 7, QString::fromLatin1(QByteArray(31, 'k').toBase64()), sealed},
        {"peer key is the zero point", 7, QString::fromLatin1(QByteArray(32, '\0').toBase64()),
         sealed},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(bob->open(c.chat, c.peer, c.item), CryptoError) << c.what;
    }
    // seal refuses a bad peer key with the same exception as open.
    EXPECT_THROW(alice->seal(7, QStringLiteral("not a key"), "x"), CryptoError);
}

TEST_F(SecretKeysTest, TextRoundTrip) {
    struct Case {
        QString text;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {QStringLiteral("hello"), std::nullopt},
        {QString(), QStringLiteral("report 2024.pdf")},
        {QStringLiteral("नमस्ते 👋 \"quoted\" \\ back\nslash"), QStringLiteral("फ़ाइल.txt")},
        {QStringLiteral("e2e1:looks sealed"), QString()},
        // Sealed items of 41, 42 and 43 bytes: Base64 ending in "=", unpadded and in "==".
        {QStringLiteral("abcde"), std::nullopt},
        {QStringLiteral("abcdef"), std::nullopt},
        {QStringLiteral("abcdefg"), std::nullopt},
        // Longer than what is opened on the stack.
        {QString(3000, u'x') + QStringLiteral("ü"), QStringLiteral("long.txt")},
    };
    for (const Case& c : cases) {
        // For example, "abcde" makes the 13-byte payload {"t":"abcde"}; adding 28 gives 41 bytes,
        // which leaves 2 over after groups of 3, hence one "=".
        const QString sealed = alice->sealText(9, kBobPublic, c.text, c.name);
        EXPECT_TRUE(SecretKeys::isCipher(sealed));
        EXPECT_EQ(bob->openText(9, kAlicePublic, sealed),
                  (OpenedText{c.text, c.name.value_or(QString())}))
            << c.text.toStdString();
        // In the wrong chat, openText reports nullopt rather than throwing.
        EXPECT_EQ(bob->openText(10, kAlicePublic, sealed), std::nullopt) << "another chat";
    }
}

TEST_F(SecretKeysTest, SealedTextPayloadIsCompactJsonInFixedOrder) {
    auto payloadOf = [&](const QString& sealed) {
        // Skips the five-character prefix and decodes with AbortOnBase64DecodingErrors, so bad
        // characters are not silently dropped.
        const QByteArray bytes = QByteArray::fromBase64(sealed.mid(5).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        return bob->open(3, kAlicePublic, bytes);
    };
    // "z" sorts after "n", so a sorting writer would put "n" first.
    EXPECT_EQ(payloadOf(alice->sealText(3, kBobPublic, "z", QStringLiteral("a.txt"))),
              QByteArray(R"({"t":"z","n":"a.txt"})"));
    EXPECT_EQ(payloadOf(alice->sealText(3, kBobPublic, "hi")), QByteArray(R"({"t":"hi"})"));
}

TEST_F(SecretKeysTest, OpensATextSealedEarlier) {
    // Any change of the format breaks this.
    EXPECT_EQ(bob->openText(7, kAlicePublic, kGolden),
              (OpenedText{QStringLiteral("golden"), QStringLiteral("a.txt")}));
}

TEST_F(SecretKeysTest, PayloadMembersTakeTheirTextForm) {
    struct Case {
        const char* payload;
        OpenedText expected;
    };
    // Non-string members come out as their JSON text, null and missing members as empty; unknown
    // members are ignored and member order does not matter.
    const Case cases[] = {
        {R"({"n":"only a name"})", {"", "only a name"}},
        {R"({})", {"", ""}},
        {R"({"t":5,"n":1.5})", {"5", "1.5"}},
        {R"({"t":12345678901234567,"n":-3})", {"12345678901234567", "-3"}},
        {R"({"t":true,"n":false})", {"true", "false"}},
        {R"({"t":null})", {"", ""}},
        {R"({"n":"b","t":"a","x":[1]})", {"a", "b"}},
        {R"({"t":[1,"x"],"n":{"k":1}})", {R"([1,"x"])", R"({"k":1})"}},
        {" { \"t\" : \"spaced\" } ", {"spaced", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bob->openText(7, kAlicePublic, sealedPayload(c.payload)), c.expected)
            << c.payload;
    }
}

TEST_F(SecretKeysTest, OpenTextGivesNoneForAnythingElse) {
    // {"t":"fine"} is 12 bytes; adding 28 gives 40, which leaves 1 over after groups of 3, hence
    // "==".
    const QString good = alice->sealText(7, kBobPublic, "fine");  // ends in "=="
    QString damaged = good;
    // Replaces a Base64 digit with one of another value, so the decoded bytes change and
    // authentication must fail.
    damaged[20] = damaged[20] == u'A' ? u'B' : u'A';
    struct Case {
        const char* what;
        QString text;
        // Defaults to the real sender, so only the cases about the peer key set it.
        QString peer = kAlicePublic;
    };
    // Rejection covers the wrapper (prefix, strict standard Base64 with padding, no characters
    // past Latin-1), the peer key, authentication and the payload; position size()-3 is the last
    // digit before "==".
    const Case cases[] = {
        {"plain text", QStringLiteral("hello")},
        {"empty", QString()},
        {"prefix later in the text", QStringLiteral("see ") + good},
        {"prefix only", QStringLiteral("e2e1:")},
        {"fewer than 28 bytes", QStringLiteral("e2e1:") + QByteArray(27, 'x').toBase64()},
        {"not Base64", QStringLiteral("e2e1:%%%not*base64%%%")},
        {"Base64 with a space", good.left(30) + u' ' + good.mid(30)},
        {"padding left off", good.chopped(2)},
        {"padding inside", good.left(20) + u'=' + good.mid(21)},
        {"URL-safe alphabet", QString(kGolden).replace(u'/', u'_')},
        {"non-ASCII in the body", good.left(30) + u'é' + good.mid(31)},
        // Characters past Latin-1 whose low byte is the Base64 digit that was there.
        {"wide character in the body",
         good.left(20) + QChar(0x100 + good[20].unicode()) + good.mid(21)},
        {"wide character at the end", good.left(good.size() - 3) +
                                          QChar(0x4100 + good[good.size() - 3].unicode()) +
                                          good.right(2)},
        {"damaged body", damaged},
        {"prefix in capitals", QStringLiteral("E2E1:") + good.mid(5)},
        {"empty peer key", good, QString()},
        {"invalid peer key", good, QStringLiteral("AAAA")},
        {"not a JSON object", sealedPayload(R"(["t","n"])")},
        {"a JSON string", sealedPayload(R"("t")")},
        {"not JSON", sealedPayload("t=hello")},
        {"empty payload", sealedPayload("")},
        {"invalid UTF-8", sealedPayload("{\"t\":\"\xff\xfe\"}")},
        {"overlong UTF-8", sealedPayload("{\"t\":\"\xc0\xaf\"}")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bob->openText(7, c.peer, c.text), std::nullopt) << c.what;
    }
    // The undamaged item still opens, so the failures above come from the damage and not from the
    // setup.
    EXPECT_TRUE(bob->openText(7, kAlicePublic, good).has_value());
}

TEST(SecretKeysFingerprint, SameGroupsFromBothSides) {
    const QStringList groups = SecretKeys::fingerprint(kAlicePublic, kBobPublic);
    // Swapping the arguments gives the same groups, because the keys are sorted before hashing.
    EXPECT_EQ(groups, SecretKeys::fingerprint(kBobPublic, kAlicePublic));
    // Fixed for every client: SHA-512 of the sorted keys, 5 bytes per group modulo 100000.
    EXPECT_EQ(groups, QStringList({"16914", "66931", "87225", "64299", "02252", "89910", "70896",
                                   "57284", "24664", "68501", "81978", "15894"}));

    // A third key gives different groups.
    const QString carol = SecretKeys::fromSeed("c", QByteArray(32, '\3'))->publicKey();
    const QStringList other = SecretKeys::fingerprint(carol, kBobPublic);
    EXPECT_NE(other, groups);
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    // 12 groups of 5 bytes use 60 of SHA-512's 64 bytes, and each group is zero-padded to five
    // digits, as "02252" above shows.
    ASSERT_EQ(other.size(), 12);
    for (const QString& group : other) {
        EXPECT_TRUE(fiveDigits.match(group).hasMatch()) << group.toStdString();
    }
}

TEST(SecretKeysFingerprint, FailsForKeysThatAreNotBase64) {
    // Bad Base64 is refused in either argument position.
    EXPECT_THROW(SecretKeys::fingerprint(QStringLiteral("not base64!"), kBobPublic), CryptoError);
    EXPECT_THROW(SecretKeys::fingerprint(kAlicePublic, QStringLiteral("@@@@")), CryptoError);
}

}  // namespace
}  // namespace tovio
