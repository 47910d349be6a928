#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tovio {

// Starts a program with an argument list (never through a shell); true when it started.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

// What a share did, in the words the user is shown (untranslated English).
struct ShareOutcome {
    bool handed = false;  // another app (or the clipboard) has it
    QString message;
};

// Hands files and texts to other apps of the desktop: opening a file with its default
// application and sharing it as the desktop allows. Files go through a copy that only the user
// can read, in this run's folder of shared copies (see shareTempFolder).
class ShareService {
  public:
    virtual ~ShareService() = default;

    // Opens the file at `path` with its default application; none when that started, else the
    // reason.
    virtual std::optional<QString> openFile(const QString& path) = 0;
    // Shares `text` and, when `path` is not empty, the file there.
    virtual ShareOutcome share(const QString& text, const QString& path) = 0;
};

// The service of this desktop, starting programs through `launcher` (the real one when empty).
std::unique_ptr<ShareService> makeShareService(ProgramLauncher launcher = {});

// The service the app uses; tests put in their own.
ShareService& shareService();
void setShareService(std::unique_ptr<ShareService> service);

// `name` with each of \ / : * ? " < > | replaced by "_".
QString cleanFileName(QString name);

// Writes `bytes` to this run's folder of shared copies (deleted at the next start) as "tv_" +
// milliseconds since the epoch + "_" + the cleaned name, created readable and writable by the user
// only and flushed; the path. Throws std::runtime_error when it cannot be written (nothing is left
// behind then).
QString writePrivateTemp(const QByteArray& bytes, const QString& name);

// Writes the bytes to a private temporary file and opens it with its default application;
// none on success, else the reason. Throws like `writePrivateTemp`.
std::optional<QString> openWithDevice(const QByteArray& bytes, const QString& name);

}  // namespace tovio
