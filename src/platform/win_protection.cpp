/*
 * Adapts the DPAPI wrapper to the DataProtection coroutine interface. It copies Qt byte arrays
 * into byte vectors, seals or opens them for the signed-in user, and copies the result back.
 * Neither coroutine awaits anything before finishing. The intermediate plain-text vectors are
 * wiped once they have been copied.
 */
#ifdef _WIN32

#include "platform/win_protection.h"

#include <stdexcept>

#include "platform/win/dpapi.h"

namespace tovio {

namespace {

win::Bytes toBytes(const QByteArray& a) {
    return win::Bytes(reinterpret_cast<const std::uint8_t*>(a.constData()),
                      reinterpret_cast<const std::uint8_t*>(a.constData()) + a.size());
}

QByteArray toQByteArray(const win::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

}  // namespace

QCoro::Task<QByteArray> WinProtection::protect(QByteArray plain) {
    win::Bytes in = toBytes(plain);
    const std::optional<win::Bytes> blob = win::protectForUser(in);
    win::wipe(in);
    // A refusal has to be thrown because protect's result type has no empty case. unprotect
    // reports failure as none instead.
    if (!blob) {
        throw std::runtime_error("the system refused to protect the value");
    }
    co_return toQByteArray(*blob);
}

QCoro::Task<std::optional<QByteArray>> WinProtection::unprotect(QByteArray blob) {
    std::optional<win::Bytes> plain = win::unprotectForUser(toBytes(blob));
    if (!plain) {
        co_return std::nullopt;
    }
    QByteArray out = toQByteArray(*plain);
    win::wipe(*plain);
    co_return out;
}

}  // namespace tovio

#endif  // _WIN32
