#pragma once

#ifndef _WIN32

#include <QString>
#include <array>
#include <memory>

#include "platform/data_protection.h"

namespace tovio {

class KeyGate;

// Data protection where the system offers no per-user sealing of its own: AES-256-GCM under
// one random per-user key. The key lives in the desktop keyring (Secret Service); when no
// keyring answers it lives in a key file that only the user can read.
//
// Blob: version byte ‖ nonce (12) ‖ ciphertext ‖ tag (16); the version byte is authenticated.
class KeyringProtection final : public DataProtection {
  public:
    // Where the key is kept in the keyring.
    static constexpr const char* kService = "tovio";
    static constexpr const char* kKeyName = "data_protection_key";
    // A keyring that has not answered after this long is taken to be asking the user.
    static constexpr int kAskingAfterMs = 400;

    explicit KeyringProtection(const QString& profileDir);
    ~KeyringProtection() override;
    KeyringProtection(const KeyringProtection&) = delete;
    KeyringProtection& operator=(const KeyringProtection&) = delete;

    QCoro::Task<QByteArray> protect(QByteArray plain) override;
    QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) override;

    // The fallback key file of a profile folder (empty: the user's data folder).
    static QString keyFileFor(const QString& profileDir);

  private:
    using Key = std::array<unsigned char, 32>;

    // Loads the key on first use; false when no key can be had (nothing is cached then).
    QCoro::Task<bool> ensureKey();
    QCoro::Task<std::optional<Key>> loadKey();

    QString keyFile_;
    Key key_{};
    bool haveKey_ = false;
    bool loading_ = false;
    // Parent of running keyring jobs and wake-up call for callers waiting on a load.
    std::unique_ptr<KeyGate> gate_;
};

}  // namespace tovio

#endif  // _WIN32
