/*
 * Wraps the system file dialogs, the camera and the video recorder into helpers that return files
 * ready to send as UploadFile values, and classifies files by extension. Each dialog kind starts
 * in the folder last remembered for it in the preference store, falling back to a standard system
 * folder or the home directory, and a chosen file updates that memory. The dialogs sit behind
 * replaceable function objects held in function-local statics, so tests can swap them. The pickers
 * report failures through the message bar and return empty results, while uploadFromPath lets a
 * read error propagate to its caller.
 */
#include "widgets/pickers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <stdexcept>

#include "i18n/i18n.h"
#include "platform/camera.h"
#include "platform/prefs.h"
#include "platform/video_recorder.h"
#include "ui/nav.h"
#include "ui/services.h"
#include "ui/sheet.h"

namespace tovio {

using namespace Qt::StringLiterals;

// Entries are lower case; extensionOf lowers the name's suffix before comparing.
const QStringList kImageExtensions = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s};
const QStringList kVideoExtensions = {u"mp4"_s, u"webm"_s, u"mov"_s, u"m4v"_s, u"3gp"_s};
const QStringList kDocumentExtensions = {u"pdf"_s, u"doc"_s,  u"docx"_s, u"xls"_s, u"xlsx"_s,
                                         u"ppt"_s, u"pptx"_s, u"txt"_s,  u"csv"_s, u"zip"_s,
                                         u"rtf"_s, u"odt"_s,  u"ods"_s};

namespace {

// The static is built on first use, and setOpenFilesDialog overwrites it through the returned
// reference.
OpenFilesDialog& openDialog() {
    static OpenFilesDialog dialog = [](QWidget* parent, const QString& folder,
                                       const QString& filter, bool multiple) {
        if (multiple) {
            return QFileDialog::getOpenFileNames(parent, QString(), folder, filter);
        }
        const QString one = QFileDialog::getOpenFileName(parent, QString(), folder, filter);
        // A cancelled single-file dialog returns an empty string, mapped here to an empty list so
        // callers only test isEmpty.
        return one.isEmpty() ? QStringList() : QStringList{one};
    };
    return dialog;
}

SaveFileDialog& saveDialog() {
    static SaveFileDialog dialog = [](QWidget* parent, const QString& path) {
        return QFileDialog::getSaveFileName(parent, QString(), path);
    };
    return dialog;
}

// Each kind keeps its own key; save is the fallthrough default.
QString prefKey(FileKind kind) {
    switch (kind) {
        case FileKind::media:
            return u"tovio_folder_media"_s;
        case FileKind::document:
            return u"tovio_folder_document"_s;
        case FileKind::save:
            break;
    }
    return u"tovio_folder_save"_s;
}

QString systemFolder(FileKind kind) {
    const auto location = kind == FileKind::media      ? QStandardPaths::PicturesLocation
                          : kind == FileKind::document ? QStandardPaths::DocumentsLocation
                                                       : QStandardPaths::DownloadLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    // The standard location may not exist on disk, so the home directory is used unless it is a
    // real directory.
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// Asks for files to open, starting in the kind's folder, and remembers where they came from.
QStringList askOpen(QWidget* parent, FileKind kind, const QString& filter, bool multiple) {
    // Only the first chosen file's folder is remembered; a cancel leaves the stored folder
    // untouched.
    QStringList chosen = openDialog()(parent, startFolder(kind), filter, multiple);
    if (!chosen.isEmpty()) {
        rememberFolder(kind, chosen.first());
    }
    return chosen;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The error text becomes the exception message, which pickMedia shows in the message bar.
        throw std::runtime_error(file.errorString().toStdString());
    }
    return file.readAll();
}

}  // namespace

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Takes the text after the last dot, lowered: "Clip.Final.MP4" gives "mp4", "README" and
    // "archive." give an empty string, ".bashrc" gives "bashrc".
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isVideoName(const QString& name) {
    return kVideoExtensions.contains(extensionOf(name));
}

bool isImageName(const QString& name) {
    return kImageExtensions.contains(extensionOf(name));
}

QString sendKindOf(const QString& name) {
    // The image check goes first; a name matching neither list is sent as a document.
    return isImageName(name) ? u"image"_s : isVideoName(name) ? u"video"_s : u"document"_s;
}

UploadFile uploadFromPath(const QString& path) {
    UploadFile file;
    file.name = QFileInfo(path).fileName();
    // Pictures are read whole here, which may throw; other files keep only their path.
    if (isImageName(file.name)) {
        file.bytes = readAll(path);
    } else {
        file.path = path;
    }
    return file;
}

QString fileFilter(const QString& name, const QStringList& extensions) {
    QStringList patterns;
    for (const auto& ext : extensions) {
        // Each extension appears in lower and upper case: "Documents" with {"pdf"} gives
        // "Documents (*.pdf *.PDF)".
        patterns << u"*."_s + ext << u"*."_s + ext.toUpper();
    }
    return name + u" ("_s + patterns.join(u' ') + u")"_s;
}

QString startFolder(FileKind kind) {
    if (Prefs* prefs = services().prefs) {
        const std::optional<QString> last = prefs->value(prefKey(kind));
        // A stored folder that no longer exists is ignored in favour of the system folder.
        if (last && QFileInfo(*last).isDir()) {
            return *last;
        }
    }
    return systemFolder(kind);
}

void rememberFolder(FileKind kind, const QString& path) {
    Prefs* prefs = services().prefs;
    const QString folder = QFileInfo(path).absolutePath();
    // Nothing is stored without a preference store, for an empty path, or when the file's folder
    // is not a directory.
    if (prefs && !path.isEmpty() && QFileInfo(folder).isDir()) {
        prefs->setValue(prefKey(kind), folder);
    }
}

void setOpenFilesDialog(OpenFilesDialog dialog) {
    openDialog() = std::move(dialog);
}

void setSaveFileDialog(SaveFileDialog dialog) {
    saveDialog() = std::move(dialog);
}

QString askSavePath(QWidget* parent, const QString& suggestedName) {
    // The suggested name is joined to the start folder, so the dialog opens there with the name
    // filled in.
    const QString path =
        saveDialog()(parent, QDir(startFolder(FileKind::save)).filePath(suggestedName));
    if (!path.isEmpty()) {
        rememberFolder(FileKind::save, path);
    }
    return path;
}

QList<UploadFile> pickMedia(QWidget* context, bool multiple, bool videos) {
    // Without videos only picture extensions reach the filter.
    QStringList allowed = kImageExtensions;
    if (videos) {
        allowed += kVideoExtensions;
    }
    QList<UploadFile> files;
    try {
        const QString name = videos ? t(u"Photos & videos"_s) : t(u"Photos"_s);
        QStringList chosen = askOpen(context, FileKind::media, fileFilter(name, allowed), multiple);
        // Even when one file was asked for, at most the first returned path is kept.
        if (!multiple && chosen.size() > 1) {
            chosen = chosen.mid(0, 1);
        }
        for (const QString& path : std::as_const(chosen)) {
            UploadFile file;
            file.name = QFileInfo(path).fileName();
            // Here only videos keep their path; every other chosen file is read into memory.
            if (isVideoName(file.name)) {
                file.path = path;
            } else {
                file.bytes = readAll(path);
            }
            files.append(std::move(file));
        }
    } catch (const std::exception& e) {
        snack(context, t(u"Could not open the file"_s) + u": "_s + QString::fromUtf8(e.what()));
        return {};
    }
    return files;
}

std::optional<UploadFile> pickDocument(QWidget* context) {
    const QStringList chosen = askOpen(context, FileKind::document,
                                       fileFilter(t(u"Documents"_s), kDocumentExtensions), false);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    UploadFile file;
    file.name = QFileInfo(chosen.first()).fileName();
    // The document is not read; only its existence is checked before its path is handed on.
    if (!QFileInfo::exists(chosen.first())) {
        snack(context, t(u"Could not open the file"_s) + u": "_s + chosen.first());
        return std::nullopt;
    }
    file.path = chosen.first();
    return file;
}

std::optional<UploadFile> fromCamera(QWidget* context) {
    try {
        QByteArray photo = capturePhoto();
        // The name carries the current time in milliseconds since the epoch.
        const QString name =
            u"photo_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg"_s;
        return UploadFile{name, std::nullopt, std::move(photo)};
    } catch (const NoCamera&) {
        snack(context, t(u"Could not open the camera"_s) + u": "_s +
                           t(u"No camera was found on this computer."_s));
    } catch (const std::exception& error) {
        snack(context,
              t(u"Could not open the camera"_s) + u": "_s + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<UploadFile>> recordVideo(QWidget* context) {
    // The guard notices if context is destroyed while the coroutine waits at the dialog.
    const QPointer<QWidget> guard(context);
    // The recorder is owned by the coroutine frame and goes with it on every return path.
    auto recorder = std::make_unique<VideoRecorder>();
    try {
        recorder->start();
    } catch (const NoCamera&) {
        snack(context, t(u"Could not open the camera"_s) + u": "_s +
                           t(u"No camera was found on this computer."_s));
        co_return std::nullopt;
    } catch (const std::exception& error) {
        snack(context,
              t(u"Could not open the camera"_s) + u": "_s + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    QList<Choice> buttons;
    buttons.append({u"cancel"_s, t(u"Cancel"_s)});
    buttons.append({u"stop"_s, t(u"Stop"_s)});
    const std::optional<QString> choice =
        co_await showDialog(context, t(u"Recording…"_s), QString(), buttons);
    // Anything but Stop, including a dismissed dialog, or a context gone meanwhile, cancels the
    // recording and yields nothing.
    if (choice != u"stop"_s || !guard) {
        recorder->cancel();
        co_return std::nullopt;
    }
    try {
        // stop may throw; the error goes to the message bar and nothing is returned.
        QByteArray video = recorder->stop();
        const QString name =
            u"video_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".webm"_s;
        co_return UploadFile{name, std::nullopt, std::move(video)};
    } catch (const std::exception& error) {
        snack(context,
              t(u"Could not record the video"_s) + u": "_s + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

}  // namespace tovio
