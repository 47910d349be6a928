#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace tovio {

namespace {

constexpr int kClientTimeoutMs = 5000;  // a start that connects but sends nothing is dropped
constexpr int kMaxFiles = 256;          // files in one share
// The longest path a Unix socket address holds, with room to spare (sun_path is 108 bytes).
constexpr int kMaxSocketPath = 100;
const char kReceipt[] = "ok\n";
constexpr int kProbeMs = 500;  // how long a start waits for an instance to answer

}  // namespace

Handover Handover::fromArguments(const QStringList& arguments, const QString& workingDir) {
    Handover handover;
    const QDir base(workingDir);
    bool sharing = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--share")) {
            sharing = true;
        } else if (arg == QLatin1String("--text") && hasValue) {
            handover.text = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--text="))) {
            handover.text = arg.mid(7);
        } else if ((arg == QLatin1String("--origin") || arg == QLatin1String("--profile")) &&
                   hasValue) {
            ++i;  // the app's own options
        } else if (arg.startsWith(QLatin1String("--"))) {
            continue;
        } else if (sharing && !arg.isEmpty()) {
            // A file manager may hand a file:// address (%U) as well as a path (%F).
            const QString path =
                arg.startsWith(QLatin1String("file:")) ? QUrl(arg).toLocalFile() : arg;
            if (!path.isEmpty()) {
                handover.files << QDir::cleanPath(base.absoluteFilePath(path));
            }
        }
    }
    handover.share = sharing;
    return handover;
}

QByteArray Handover::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("share"), share);
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Handover> Handover::decode(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    Handover handover;
    handover.share = object.value(QStringLiteral("share")).toBool();
    handover.text = object.value(QStringLiteral("text")).toString();
    for (const auto& file : object.value(QStringLiteral("files")).toArray()) {
        const QString path = file.toString();
        // Only absolute paths mean the same file to both processes.
        if (!path.isEmpty() && QDir::isAbsolutePath(path) && handover.files.size() < kMaxFiles) {
            handover.files << path;
        }
    }
    return handover;
}

SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent), name_(socketName(profileFolder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketName(const QString& profileFolder) {
    const QString folder = QDir::cleanPath(QFileInfo(profileFolder).absoluteFilePath());
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
#ifdef Q_OS_WIN
    return QStringLiteral("tovio-") + hash;
#else
    // A path of our own: the folder belongs to the user, so no one else can take the name first.
    const QString inside = QDir(folder).filePath(QStringLiteral("tovio.sock"));
    if (inside.toUtf8().size() <= kMaxSocketPath) {
        return inside;
    }
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    return QDir(runtime).filePath(QStringLiteral("tovio-") + hash + QStringLiteral(".sock"));
#endif
}

bool SingleInstance::handOver(const Handover& handover, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(handover.encode());
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer.startsWith(kReceipt);
}

bool SingleInstance::listen() {
    if (server_ && server_->isListening()) {
        return true;
    }
    // Listening with access options puts a new socket in place of any file of that name, so
    // an instance that answers there is asked first and keeps its name.
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(kProbeMs)) {
            return false;
        }
    }
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket file of a run that ended without removing it: nobody answered on it.
        if (server_->serverError() != QAbstractSocket::AddressInUseError) {
            return false;
        }
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) {
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest);
    const auto handover = Handover::decode(line);
    if (!handover) {
        socket->abort();
        return;
    }
    socket->write(kReceipt);
    socket->flush();
    socket->disconnectFromServer();
    emit received(*handover);
}

}  // namespace tovio
