#include "platform/share_service.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

#include "platform/secret_temp.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

bool startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

// Puts the text and, when given, the file (as a file address, and as a picture when it is one)
// on the clipboard. False without a clipboard.
bool toClipboard(const QString& text, const QString& path) {
    if (!qGuiApp || !QGuiApplication::clipboard()) {
        return false;
    }
    auto* data = new QMimeData;
    if (!path.isEmpty()) {
        data->setUrls({QUrl::fromLocalFile(path)});
        const QImage picture(path);
        if (!picture.isNull()) {
            data->setImageData(picture);
        }
    }
    if (!text.isEmpty()) {
        data->setText(text);
    }
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

ShareOutcome clipboardOutcome(const QString& text, const QString& path) {
    if (!toClipboard(text, path)) {
        return {false, u"Could not share it."_s};
    }
    return {true, path.isEmpty() ? u"Copied — paste it anywhere."_s
                                 : u"The file is on the clipboard — paste it into another app."_s};
}

#ifdef Q_OS_WIN
// The system share window cannot be reached from here: files open with their default
// application and sharing goes through the clipboard.
class DesktopShare : public ShareService {
  public:
    explicit DesktopShare(ProgramLauncher) {}

    std::optional<QString> openFile(const QString& path) override {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            return std::nullopt;
        }
        return u"No application is registered for this file."_s;
    }

    ShareOutcome share(const QString& text, const QString& path) override {
        return clipboardOutcome(text, path);
    }
};
#else
// The freedesktop tools: xdg-open opens a file with its default application, xdg-email starts
// an e-mail with the file attached. Without them the file goes to the clipboard.
class DesktopShare : public ShareService {
  public:
    explicit DesktopShare(ProgramLauncher launcher) : launch_(std::move(launcher)) {}

    std::optional<QString> openFile(const QString& path) override {
        if (launch_(u"xdg-open"_s, {path})) {
            return std::nullopt;
        }
        return u"xdg-open could not be started."_s;
    }

    ShareOutcome share(const QString& text, const QString& path) override {
        if (!path.isEmpty()) {
            QStringList arguments{u"--attach"_s, path};
            if (!text.isEmpty()) {
                arguments << u"--body"_s << text;
            }
            if (launch_(u"xdg-email"_s, arguments)) {
                return {true, u"Opened an e-mail with the file attached."_s};
            }
        }
        return clipboardOutcome(text, path);
    }

  private:
    ProgramLauncher launch_;
};
#endif

std::unique_ptr<ShareService>& current() {
    static std::unique_ptr<ShareService> service;
    return service;
}

}  // namespace

std::unique_ptr<ShareService> makeShareService(ProgramLauncher launcher) {
    return std::make_unique<DesktopShare>(launcher ? std::move(launcher) : startDetached);
}

ShareService& shareService() {
    if (!current()) {
        current() = makeShareService();
    }
    return *current();
}

void setShareService(std::unique_ptr<ShareService> service) {
    current() = std::move(service);
}

QString cleanFileName(QString name) {
    for (const QChar c : u"\\/:*?\"<>|"_s) {
        name.replace(c, u'_');
    }
    return name;
}

QString writePrivateTemp(const QByteArray& bytes, const QString& name) {
    const QString clean = cleanFileName(name);
    // The copy stays while this run lives (the other app may still be reading it); the next
    // start deletes it.
    const QDir folder(shareTempFolder());
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // A name already taken (two copies within one millisecond) moves on to the next stamp.
    for (int attempt = 0; attempt < 16; ++attempt, ++stamp) {
        const QString path = folder.filePath(u"tv_%1_%2"_s.arg(stamp).arg(clean));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (file.exists()) {
                continue;
            }
            break;
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.close();
            file.remove();
            break;
        }
        file.close();
        return path;
    }
    throw std::runtime_error("cannot write the temporary file");
}

std::optional<QString> openWithDevice(const QByteArray& bytes, const QString& name) {
    return shareService().openFile(writePrivateTemp(bytes, name));
}

}  // namespace tovio
