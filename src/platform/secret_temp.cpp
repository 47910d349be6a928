#include "platform/secret_temp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QUuid>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/media_player.h"

namespace tovio {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerFolder = kOwnerOnly | QFileDevice::ExeOwner;

QString rootFolder() {
    return QDir::tempPath() + QStringLiteral("/tovio-secret");
}

QString shareRootFolder() {
    return QDir::tempPath() + QStringLiteral("/tovio-shared");
}

bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, kOwnerFolder);
}

// A folder of this run under a root and its lock. The secret copies' folder is removed when
// the run ends normally; the shared copies' folder stays (another app may still be reading a
// file in it) and the next start removes it.
struct RunFolder {
    QString (*root)();
    bool removeAtExit;
    QString path;
    std::unique_ptr<QLockFile> lock;

    ~RunFolder() {
        if (!path.isEmpty() && removeAtExit) {
            lock.reset();
            QDir(path).removeRecursively();
        }
    }
};

std::mutex runLock;
RunFolder& runFolder() {
    static RunFolder folder{rootFolder, true, {}, {}};
    return folder;
}
RunFolder& shareRunFolder() {
    static RunFolder folder{shareRootFolder, false, {}, {}};
    return folder;
}

QString folderOf(RunFolder& run) {
    std::lock_guard guard(runLock);
    if (!run.path.isEmpty() && QDir(run.path).exists()) {
        return run.path;
    }
    if (run.lock) {
        // The folder was removed under us (a temporary-folder clean-up, or the temporary folder
        // changed): let go of the lock without a complaint about its missing file.
        QDir().mkpath(run.path);
        QFile(run.path + QStringLiteral("/.lock")).open(QIODevice::WriteOnly);
        run.lock.reset();
        QDir(run.path).removeRecursively();
        run.path.clear();
    }
    const QString root = run.root();
    const QString path = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    if (!makePrivateFolder(root) || !makePrivateFolder(path)) {
        throw std::runtime_error("The temporary folder cannot be written.");
    }
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral("/.lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        throw std::runtime_error("The temporary folder cannot be written.");
    }
    run.path = path;
    run.lock = std::move(lock);
    return run.path;
}

// Removes the folders under `root` that belong to runs that have ended, all but `mine`.
void cleanRoot(const QString& root, const QString& mine) {
    const auto entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (path == mine) {
            continue;
        }
        // A folder whose lock nobody holds belongs to a run that has ended.
        QLockFile lock(path + QStringLiteral("/.lock"));
        lock.setStaleLockTime(0);
        if (lock.tryLock(0)) {
            lock.unlock();
            QDir(path).removeRecursively();
        }
    }
}

}  // namespace

QString safeExtension(const QString& ext) {
    QString safe;
    for (QChar c : ext) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            safe += c.toLower();
        }
    }
    return safe.isEmpty() ? QStringLiteral("bin") : safe.left(8);
}

QString secretTempFolder() {
    return folderOf(runFolder());
}

QString shareTempFolder() {
    return folderOf(shareRunFolder());
}

QString writeSecretTemp(const QByteArray& bytes, const QString& ext) {
    const QString folder = secretTempFolder();
    QString path;
    QFile file;
    for (int attempt = 0; attempt < 8; ++attempt) {
        path = folder + QStringLiteral("/tv_") +
               QString::number(QDateTime::currentMSecsSinceEpoch() * 1000 + attempt) +
               QLatin1Char('.') + safeExtension(ext);
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            break;
        }
    }
    if (!file.isOpen()) {
        throw std::runtime_error("The temporary file cannot be written.");
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error("The temporary file cannot be written.");
    }
    return path;
}

void removeSecretTemp(const QString& path) {
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}

void cleanSecretTemp() {
    QString mine;
    QString mineShared;
    {
        std::lock_guard guard(runLock);
        mine = runFolder().path;
        mineShared = shareRunFolder().path;
    }
    cleanRoot(rootFolder(), mine);
    cleanRoot(shareRootFolder(), mineShared);
}

BytesPlayer playerForBytes(const QByteArray& bytes, const QString& ext, QObject* parent) {
    const QString path = writeSecretTemp(bytes, ext);
    std::unique_ptr<MediaPlayer> player = makeMediaPlayer(parent);
    player->openFile(path);
    return {std::move(player), [path] { removeSecretTemp(path); }};
}

}  // namespace tovio
