#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tovio {

// What a start of the program asks of the instance already running for its profile: to come
// forward, and with `--share [--text TEXT] [FILE…]` to take a share of text and files.
struct Handover {
    bool share = false;
    QString text;
    QStringList files;  // absolute paths

    // Reads the command line (the program's name first). Relative file paths are taken from
    // `workingDir`, since the running instance has a folder of its own.
    static Handover fromArguments(const QStringList& arguments, const QString& workingDir);
    // One line of compact JSON, ended by a line feed.
    QByteArray encode() const;
    // None for anything that is not such a line.
    static std::optional<Handover> decode(const QByteArray& line);

    bool operator==(const Handover&) const = default;
};

// One running instance per profile. The first start listens on a local socket named from the
// profile folder (reachable only by the same user); a later start hands its request over and
// exits. A socket left behind by a crashed run is taken over.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // The longest request a start may send; anything longer is dropped.
    static constexpr qint64 kMaxRequest = 1 << 20;

    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for a profile folder: a file inside it on Unix when the path is short
    // enough for a socket address, else a per-user runtime file; a pipe name on Windows.
    static QString socketName(const QString& profileFolder);
    const QString& name() const { return name_; }

    // Gives `handover` to the instance running for this profile and waits for its receipt;
    // false when none answers in `timeoutMs`.
    bool handOver(const Handover& handover, int timeoutMs = 3000) const;
    // Starts taking requests of later starts; false when the socket cannot be made.
    bool listen();
    bool listening() const;

  signals:
    void received(const tovio::Handover& handover);

  private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tovio
Q_DECLARE_METATYPE(tovio::Handover)
