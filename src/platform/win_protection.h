#pragma once

#ifdef _WIN32

#include "platform/data_protection.h"

namespace tovio {

// The Windows data protection facility (DPAPI), sealing for the signed-in Windows user.
class WinProtection final : public DataProtection {
  public:
    QCoro::Task<QByteArray> protect(QByteArray plain) override;
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override;
};

}  // namespace tovio

#endif  // _WIN32
