#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "platform/data_protection.h"

namespace tovio::test {

// Keeps "protected" values as they are, for tests that are not about protection at rest and
// need no keyring.
class PlainProtection : public DataProtection {
  public:
    QCoro::Task<QByteArray> protect(QByteArray plain) override { co_return plain; }
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override {
        co_return std::optional<QByteArray>(blob);
    }
};

}  // namespace tovio::test
