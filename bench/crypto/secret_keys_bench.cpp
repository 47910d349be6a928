// Sealing and opening through SecretKeys against plain OpenSSL AES-256-GCM on the same bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

#include "crypto/secret_keys.h"

namespace {

using tovio::SecretKeys;

// The chat id feeds both the raw path (`_key`, `_aad`) and the SecretKeys calls, so both sides use
// the same derived key and associated data; `kMiB` is 1,048,576 bytes and `kPage` is the number of
// messages in one page.
constexpr qint64 kChat = 4242;
constexpr qsizetype kMiB = 1 << 20;
constexpr int kPage = 1000;

// Fixed 32-byte seeds give the same key pairs on every run. Members are initialised in declaration
// order, so `alice` and `bob` exist before `key` is derived from alice's side toward bob's public
// key. RawGcm uses `key` and `aad`, so its output lines up with what SecretKeys seals and opens.
struct Devices {
    std::unique_ptr<SecretKeys> alice = SecretKeys::fromSeed("a", QByteArray(32, '\x01'));
    std::unique_ptr<SecretKeys> bob = SecretKeys::fromSeed("b", QByteArray(32, '\x02'));
    QByteArray key = alice->_key(kChat, bob->publicKey());
    QByteArray aad = SecretKeys::_aad(kChat);
};

// A function-local static is built once, on first use, and shared by every benchmark, which keeps
// seeding and key derivation out of the timed loops.
Devices& devices() {
    static Devices d;
    return d;
}

// Fills the buffer with deterministic, varying bytes: byte i is the low 8 bits of i*31+7, so i=1
// gives 38 and i=10 gives 317-256=61.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(i * 31 + 7);
    }
    return bytes;
}

// Exposes QByteArray storage to OpenSSL as unsigned char; the non-const overload goes through
// `data()`, which detaches a shared QByteArray before it is written.
const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}
unsigned char* u(QByteArray& b) {
    return reinterpret_cast<unsigned char*>(b.data());
}

// What a caller would write with OpenSSL alone: one context, key and nonce set per item.
class RawGcm {
  public:
    // The context and the cipher are fetched once per RawGcm from the default library context and
    // reused for every item.
    RawGcm()
        : ctx_(EVP_CIPHER_CTX_new()), cipher_(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)) {}
    ~RawGcm() {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_free(cipher_);
    }

    // sealed = nonce | ciphertext | tag, as SecretKeys writes it.
    void seal(const QByteArray& key, const QByteArray& aad, const QByteArray& plain,
              QByteArray& sealed) {
        // The first 12 bytes of `sealed` act as the nonce and stay as they are. The ciphertext
        // goes after them and the 16-byte tag after that, so `sealed` must hold at least
        // plain.size()+28 bytes.
        int n = 0;
        unsigned char* out = u(sealed);
        EVP_EncryptInit_ex2(ctx_, cipher_, u(key), out, nullptr);
        // With a null output buffer, this update feeds the associated data into the tag only.
        EVP_EncryptUpdate(ctx_, nullptr, &n, u(aad), int(aad.size()));
        EVP_EncryptUpdate(ctx_, out + 12, &n, u(plain), int(plain.size()));
        // For GCM the final call produces no further bytes; the tag is then read into the same
        // position.
        EVP_EncryptFinal_ex(ctx_, out + 12 + plain.size(), &n);
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, 16, out + 12 + plain.size());
    }

    bool open(const QByteArray& key, const QByteArray& aad, const QByteArray& sealed,
              QByteArray& plain) {
        int n = 0;
        const unsigned char* in = u(sealed);
        // The ciphertext length is the total minus the 12-byte nonce and the 16-byte tag; for
        // example, 1 MiB+28 bytes leaves 1,048,576.
        const int size = int(sealed.size() - 28);
        EVP_DecryptInit_ex2(ctx_, cipher_, u(key), in, nullptr);
        EVP_DecryptUpdate(ctx_, nullptr, &n, u(aad), int(aad.size()));
        EVP_DecryptUpdate(ctx_, u(plain), &n, in + 12, size);
        // The expected tag must be set before the final call, because that call is where GCM
        // checks it.
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, 16,
                            const_cast<unsigned char*>(in + 12 + size));
        // Returns true only when the tag matches over both the ciphertext and the associated data;
        // `plain` must already hold `size` bytes.
        return EVP_DecryptFinal_ex(ctx_, u(plain) + size, &n) == 1;
    }

  private:
    EVP_CIPHER_CTX* ctx_;
    EVP_CIPHER* cipher_;
};

// Input and output are allocated before the loop, so only the cipher work is timed; throughput is
// counted in plaintext bytes.
void BM_Seal1MiB_Raw(benchmark::State& state) {
    Devices& d = devices();
    const QByteArray plain = pattern(kMiB);
    QByteArray sealed(kMiB + 28, '\0');
    RawGcm raw;
    for (auto _ : state) {
        raw.seal(d.key, d.aad, plain, sealed);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

// Each call receives the peer's public key and returns a fresh buffer, so any per-call key work
// and allocation fall inside the measurement.
void BM_Seal1MiB_SecretKeys(benchmark::State& state) {
    Devices& d = devices();
    const QByteArray plain = pattern(kMiB);
    for (auto _ : state) {
        QByteArray sealed = d.alice->seal(kChat, d.bob->publicKey(), plain);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_Open1MiB_Raw(benchmark::State& state) {
    Devices& d = devices();
    // Sealed once by SecretKeys outside the loop. The raw open succeeds only if SecretKeys uses
    // this same key, AAD and layout; a mismatch is reported through SkipWithError.
    const QByteArray sealed = d.alice->seal(kChat, d.bob->publicKey(), pattern(kMiB));
    QByteArray plain(kMiB, '\0');
    RawGcm raw;
    for (auto _ : state) {
        if (!raw.open(d.key, d.aad, sealed, plain)) {
            state.SkipWithError("raw open failed");
        }
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_Open1MiB_SecretKeys(benchmark::State& state) {
    Devices& d = devices();
    const QByteArray sealed = d.alice->seal(kChat, d.bob->publicKey(), pattern(kMiB));
    for (auto _ : state) {
        QByteArray plain = d.bob->open(kChat, d.alice->publicKey(), sealed);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

// A page of a secret chat: texts of everyday length, a few file captions among them.
QList<QString> sealedPage() {
    Devices& d = devices();
    QList<QString> page;
    for (int i = 0; i < kPage; ++i) {
        const QString text = QStringLiteral(
                                 "Message %1: running a bit late, see you at the usual "
                                 "place around seven?")
                                 .arg(i)
                                 .left(20 + (i * 37) % 60);
        page.append(i % 10 == 0 ? d.alice->sealText(kChat, d.bob->publicKey(), QString(),
                                                    QStringLiteral("photo_%1.jpg").arg(i))
                                : d.alice->sealText(kChat, d.bob->publicKey(), text));
    }
    return page;
}

void BM_OpenPage_Raw(benchmark::State& state) {
    Devices& d = devices();
    QList<QByteArray> items;
    for (const QString& text : sealedPage()) {
        // Drops the first five characters and Base64-decodes the rest into the binary
        // nonce|ciphertext|tag form. This happens before the loop, so decoding is timed only in
        // the SecretKeys benchmark.
        items.append(QByteArray::fromBase64(text.mid(5).toLatin1()));
    }
    // One 256-byte buffer receives the plaintext of every item in turn.
    QByteArray plain(256, '\0');
    RawGcm raw;
    for (auto _ : state) {
        for (const QByteArray& item : items) {
            if (!raw.open(d.key, d.aad, item, plain)) {
                state.SkipWithError("raw open failed");
            }
        }
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

// The same with the key schedule set up once (only the nonce changes per item): the floor
// for any caller, to show what Base64, the payload and the text cost on top.
void BM_OpenPage_RawKeptKey(benchmark::State& state) {
    Devices& d = devices();
    QList<QByteArray> items;
    for (const QString& text : sealedPage()) {
        items.append(QByteArray::fromBase64(text.mid(5).toLatin1()));
    }
    QByteArray plain(256, '\0');
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The key schedule is set once here together with the cipher.
    EVP_DecryptInit_ex2(ctx, cipher, u(d.key), nullptr, nullptr);
    for (auto _ : state) {
        for (const QByteArray& item : items) {
            int n = 0;
            const int size = int(item.size() - 28);
            // Passing null for the cipher and the key keeps the schedule set above; only the IV,
            // taken from the item's first 12 bytes, changes.
            EVP_DecryptInit_ex2(ctx, nullptr, nullptr, u(item), nullptr);
            EVP_DecryptUpdate(ctx, nullptr, &n, u(d.aad), int(d.aad.size()));
            EVP_DecryptUpdate(ctx, u(plain), &n, u(item) + 12, size);
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char*>(u(item) + 12 + size));
            if (EVP_DecryptFinal_ex(ctx, u(plain) + size, &n) != 1) {
                state.SkipWithError("raw open failed");
            }
        }
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations() * kPage);
    // Freed after the loop, once the library has finished its iterations.
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}

void BM_OpenPage_SecretKeys(benchmark::State& state) {
    Devices& d = devices();
    const QList<QString> page = sealedPage();
    for (auto _ : state) {
        for (const QString& text : page) {
            // Takes the whole stored text, prefix and Base64 included, so comparing this with
            // RawKeptKey shows what decoding and building the result add.
            auto opened = d.bob->openText(kChat, d.alice->publicKey(), text);
            if (!opened) {
                state.SkipWithError("open failed");
            }
            benchmark::DoNotOptimize(opened);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

// Registration only; BENCHMARK_MAIN below supplies `main`, which runs these in this order unless a
// filter is given.
BENCHMARK(BM_Seal1MiB_Raw);
BENCHMARK(BM_Seal1MiB_SecretKeys);
BENCHMARK(BM_Open1MiB_Raw);
BENCHMARK(BM_Open1MiB_SecretKeys);
BENCHMARK(BM_OpenPage_Raw);
BENCHMARK(BM_OpenPage_RawKeptKey);
BENCHMARK(BM_OpenPage_SecretKeys);

}  // namespace

BENCHMARK_MAIN();
