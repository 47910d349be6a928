#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tovio {

class Prefs;

// The operating system's per-user protection of small secrets at rest (the session token,
// the device seed). A protected blob can only be opened by the same user on the same machine.
class DataProtection {
  public:
    virtual ~DataProtection() = default;

    // Seals the bytes; throws std::runtime_error when no protection is available.
    virtual QCoro::Task<QByteArray> protect(QByteArray plain) = 0;
    // Opens a blob made by `protect`; none when it cannot be opened.
    virtual QCoro::Task<std::optional<QByteArray>> unprotect(QByteArray blob) = 0;

    // The platform's protection for this user. `profileDir` is where a fallback key file may go
    // (empty: the user's own data folder).
    static std::unique_ptr<DataProtection> forCurrentUser(const QString& profileDir);

    // True while the protection waits on the system rather than working: a keyring that asks
    // the user something (a password for a new keyring, say) takes as long as the user does.
    bool waitingForSystem() const { return waiting_; }
    // Hears each change of waitingForSystem(); one listener (the window's waiting page).
    void onWaitingChanged(std::function<void()> listener) {
        waitingListener_ = std::move(listener);
    }

  protected:
    void setWaitingForSystem(bool waiting);

  private:
    bool waiting_ = false;
    std::function<void()> waitingListener_;
};

// A preference value kept protected. The stored text marks protected values, so a value
// stored earlier as plain text is still read back as it is.
QCoro::Task<bool> storeProtected(Prefs& prefs, DataProtection& protection, const QString& key,
                                 QByteArray value);
// The plain bytes of the value, or none when it is absent or cannot be opened.
QCoro::Task<std::optional<QByteArray>> loadProtected(Prefs& prefs, DataProtection& protection,
                                                     const QString& key);

}  // namespace tovio
