#include "platform/data_protection.h"

#include "platform/prefs.h"

#ifdef _WIN32
#include "platform/win_protection.h"
#else
#include "platform/keyring_protection.h"
#endif

#include <exception>

namespace tovio {

namespace {

// Marks a stored value as protected; the rest of the text is the Base64 of the blob.
// Values without it were stored in the clear by earlier versions and are read as they are.
constexpr QLatin1StringView kMark("dp1:");

}  // namespace

std::unique_ptr<DataProtection> DataProtection::forCurrentUser(const QString& profileDir) {
#ifdef _WIN32
    Q_UNUSED(profileDir);
    return std::make_unique<WinProtection>();
#else
    return std::make_unique<KeyringProtection>(profileDir);
#endif
}

void DataProtection::setWaitingForSystem(bool waiting) {
    if (waiting_ == waiting) {
        return;
    }
    waiting_ = waiting;
    if (waitingListener_) {
        waitingListener_();
    }
}

QCoro::Task<bool> storeProtected(Prefs& prefs, DataProtection& protection, const QString& key,
                                 QByteArray value) {
    QByteArray blob;
    try {
        blob = co_await protection.protect(std::move(value));
    } catch (const std::exception& e) {
        // Never fall back to storing the value in the clear.
        qWarning("Data protection: %s is not stored: %s", qUtf8Printable(key), e.what());
        co_return false;
    }
    co_return prefs.setValue(key, kMark + QString::fromLatin1(blob.toBase64()));
}

QCoro::Task<std::optional<QByteArray>> loadProtected(Prefs& prefs, DataProtection& protection,
                                                     const QString& key) {
    const std::optional<QString> stored = prefs.value(key);
    if (!stored) {
        co_return std::nullopt;
    }
    if (!stored->startsWith(kMark)) {
        co_return stored->toUtf8();
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored->sliced(kMark.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        co_return std::nullopt;
    }
    co_return co_await protection.unprotect(*decoded);
}

}  // namespace tovio
