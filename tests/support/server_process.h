#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tovio::test {

// The real tovio-server from TOVIO_BIN_DIR, started on a free loopback port with a fresh
// data folder (and the demo world unless told otherwise). The process is stopped when this
// object goes, and it also dies with the test process if that crashes.
class ServerProcess {
  public:
    // extraArgs are added after "--data DIR --listen 127.0.0.1:0 [--demo]".
    explicit ServerProcess(const QStringList& extraArgs = {}, bool demo = true);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // False when the server did not start; error() then says why.
    bool ok() const { return !origin_.isEmpty(); }
    QString error() const { return error_; }

    QString origin() const { return origin_; }  // "http://127.0.0.1:PORT"
    int port() const { return port_; }
    QString dataDir() const { return dir_.path(); }
    QString dbPath() const { return dir_.filePath(QStringLiteral("tovio.db")); }
    QString mediaDir() const { return dir_.filePath(QStringLiteral("media")); }
    // As printed by --demo.
    QString demoPassword() const { return demoPassword_; }
    QString meeraSecret() const { return meeraSecret_; }

    // Adds a user through the admin tool ("tovio-server user add"); true on success.
    bool addUser(const QString& name, const QString& password);
    // Stops the server (SIGTERM, then SIGKILL after 5 s); returns its exit code, or -1.
    int stop();
    bool running() const { return process_ && process_->state() != QProcess::NotRunning; }

    static QString binary();

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    QString origin_;
    int port_ = 0;
    QString demoPassword_;
    QString meeraSecret_;
    QString error_;
};

// The RFC 6238 code (HMAC-SHA-1, 6 digits, 30 s) of a Base32 secret at a Unix time.
QString totp(const QString& base32Secret, qint64 unixTime);

}  // namespace tovio::test
