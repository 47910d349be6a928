#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "api/models.h"

namespace tovio {

// What files the chat sends, by lower-case extension.
extern const QStringList kImageExtensions;
extern const QStringList kVideoExtensions;
extern const QStringList kDocumentExtensions;

// Lower-case text after the last "." of a file name; empty when there is none.
QString extensionOf(const QString& name);
bool isVideoName(const QString& name);
bool isImageName(const QString& name);
// The message kind a file is sent as: "image", "video" or "document".
QString sendKindOf(const QString& name);

// A local file made ready to send: videos and documents go from their path (large files are
// not read into memory), pictures are read whole. Throws std::runtime_error when a picture
// cannot be read.
UploadFile uploadFromPath(const QString& path);

// What a file dialog is for: each kind starts in its own folder (Pictures, Documents, Downloads)
// and then in the folder last used for it, kept in the preference store.
enum class FileKind { media, document, save };

// The named filter of a dialog, e.g. "Documents (*.pdf *.doc …)".
QString fileFilter(const QString& name, const QStringList& extensions);
// The folder a dialog of `kind` opens in.
QString startFolder(FileKind kind);
// Remembers the folder of `path` as the one to start in for `kind`.
void rememberFolder(FileKind kind, const QString& path);

// The system's file dialogs, replaceable so that tests can answer them. `folder` is where the
// dialog starts.
using OpenFilesDialog = std::function<QStringList(QWidget* parent, const QString& folder,
                                                  const QString& filter, bool multiple)>;
using SaveFileDialog = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
void setOpenFilesDialog(OpenFilesDialog dialog);
void setSaveFileDialog(SaveFileDialog dialog);
// Asks where to save a file named `suggestedName`, starting in the save folder; empty when the
// user cancelled.
QString askSavePath(QWidget* parent, const QString& suggestedName);

// Photos (and videos) chosen by the user; empty when nothing was chosen or reading failed
// (the message bar then says why).
QList<UploadFile> pickMedia(QWidget* context, bool multiple = true, bool videos = true);
// One document, or none.
std::optional<UploadFile> pickDocument(QWidget* context);
// A photo from the camera, or none. Without a camera on this computer the message bar says so.
std::optional<UploadFile> fromCamera(QWidget* context);
// A short video from the camera and the microphone (WebM, named "video_" + milliseconds since
// the epoch + ".webm", to be sent as a video), or none. A dialog shows while it records: Stop
// keeps the video, Cancel or dismissing drops it. Without a camera, or when the recording
// fails, the message bar says why.
QCoro::Task<std::optional<UploadFile>> recordVideo(QWidget* context);

}  // namespace tovio
