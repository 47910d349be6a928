// Sealed texts from outside: whatever arrives, openText must not crash, and an item that was
// changed on the way must never open to some other text.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "crypto/sealed_payload.h"
#include "crypto/secret_keys.h"

namespace {

using tovio::OpenedText;
using tovio::SecretKeys;

constexpr qint64 kChat = 77;

struct Devices {
    std::unique_ptr<SecretKeys> alice = SecretKeys::fromSeed("a", QByteArray(32, '\x0a'));
    std::unique_ptr<SecretKeys> bob = SecretKeys::fromSeed("b", QByteArray(32, '\x0b'));
};

const Devices& devices() {
    static const Devices d;
    return d;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "open_text_fuzz: %s\n", what);
        std::abort();
    }
}

// Arbitrary text where a sealed text is expected, with and without the prefix.
void arbitraryText(FuzzedDataProvider& in) {
    const Devices& d = devices();
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    (void)d.bob->openText(kChat, d.alice->publicKey(), text);
    (void)d.bob->openText(kChat, d.alice->publicKey(), SecretKeys::kCipherPrefix.toString() + text);
    (void)d.bob->openText(kChat, text, QStringLiteral("e2e1:AAAA"));
    // The payload reader's direct path agrees with the general JSON parser.
    const QByteArrayView payload(bytes.data(), qsizetype(bytes.size()));
    check(tovio::sealed_payload::read(payload) == tovio::sealed_payload::readGeneral(payload),
          "payload paths disagree");
}

// A valid sealed text, then damaged in one place.
void damagedText(FuzzedDataProvider& in) {
    const Devices& d = devices();
    const auto op = in.ConsumeIntegralInRange<int>(0, 4);
    const auto at = in.ConsumeIntegral<std::uint16_t>();
    const auto replacement = char16_t(in.ConsumeIntegralInRange<int>(0, 0x3ff));
    const bool named = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const OpenedText original{text, named ? QStringLiteral("f.bin") : QString()};

    const QString sealed = d.alice->sealText(kChat, d.bob->publicKey(), original.text,
                                             named ? std::optional(original.name) : std::nullopt);
    check(d.bob->openText(kChat, d.alice->publicKey(), sealed) == original, "valid text failed");

    QString damaged = sealed;
    const qsizetype pos = at % damaged.size();
    switch (op) {
        case 0:
            damaged[pos] = QChar(replacement);
            break;
        case 1:
            damaged.remove(pos, 1);
            break;
        case 2:
            damaged.insert(pos, QChar(replacement));
            break;
        case 3:
            damaged.truncate(pos);
            break;
        default:
            damaged.append(damaged.mid(pos));
            break;
    }
    const auto opened = d.bob->openText(kChat, d.alice->publicKey(), damaged);
    // Only a change the decoding cannot see (unused bits of the last Base64 digit) may open,
    // and then only to the original.
    check(!opened || *opened == original, "damaged text opened to something else");
    check(!d.bob->openText(kChat + 1, d.alice->publicKey(), sealed), "opened in another chat");
}

// Raw bytes as a sealed item: they cannot have been sealed by the peer.
void forgedBytes(FuzzedDataProvider& in) {
    const Devices& d = devices();
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    try {
        (void)d.bob->open(kChat, d.alice->publicKey(),
                          QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        check(false, "forged bytes opened");
    } catch (const tovio::CryptoError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            arbitraryText(in);
            break;
        case 1:
            damagedText(in);
            break;
        default:
            forgedBytes(in);
            break;
    }
    return 0;
}
