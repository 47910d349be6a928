#include "widgets/pickers.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <stdexcept>

#include "i18n/i18n.h"
#include "ui/nav.h"

namespace tovio {

using namespace Qt::StringLiterals;

const QStringList kImageExtensions = {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s};
const QStringList kVideoExtensions = {u"mp4"_s, u"webm"_s, u"mov"_s, u"m4v"_s, u"3gp"_s};
const QStringList kDocumentExtensions = {u"pdf"_s, u"doc"_s,  u"docx"_s, u"xls"_s, u"xlsx"_s,
                                         u"ppt"_s, u"pptx"_s, u"txt"_s,  u"csv"_s, u"zip"_s,
                                         u"rtf"_s, u"odt"_s,  u"ods"_s};

namespace {

OpenFilesDialog& openDialog() {
    static OpenFilesDialog dialog = [](QWidget* parent, const QString& filter, bool multiple) {
        if (multiple) {
            return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
        }
        const QString one = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    };
    return dialog;
}

SaveFileDialog& saveDialog() {
    static SaveFileDialog dialog = [](QWidget* parent, const QString& name) {
        return QFileDialog::getSaveFileName(parent, QString(), name);
    };
    return dialog;
}

QString filterOf(const QStringList& extensions) {
    QStringList patterns;
    for (const auto& ext : extensions) {
        patterns << u"*."_s + ext << u"*."_s + ext.toUpper();
    }
    return u"("_s + patterns.join(u' ') + u")"_s;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    return file.readAll();
}

}  // namespace

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isVideoName(const QString& name) {
    return kVideoExtensions.contains(extensionOf(name));
}

bool isImageName(const QString& name) {
    return kImageExtensions.contains(extensionOf(name));
}

QString sendKindOf(const QString& name) {
    return isImageName(name) ? u"image"_s : isVideoName(name) ? u"video"_s : u"document"_s;
}

UploadFile uploadFromPath(const QString& path) {
    UploadFile file;
    file.name = QFileInfo(path).fileName();
    if (isImageName(file.name)) {
        file.bytes = readAll(path);
    } else {
        file.path = path;
    }
    return file;
}

void setOpenFilesDialog(OpenFilesDialog dialog) {
    openDialog() = std::move(dialog);
}

void setSaveFileDialog(SaveFileDialog dialog) {
    saveDialog() = std::move(dialog);
}

QString askSavePath(QWidget* parent, const QString& suggestedName) {
    return saveDialog()(parent, suggestedName);
}

QList<UploadFile> pickMedia(QWidget* context, bool multiple, bool videos) {
    QStringList allowed = kImageExtensions;
    if (videos) {
        allowed += kVideoExtensions;
    }
    QList<UploadFile> files;
    try {
        QStringList chosen = openDialog()(context, filterOf(allowed), multiple);
        if (!multiple && chosen.size() > 1) {
            chosen = chosen.mid(0, 1);
        }
        for (const QString& path : std::as_const(chosen)) {
            UploadFile file;
            file.name = QFileInfo(path).fileName();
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
    const QStringList chosen = openDialog()(context, filterOf(kDocumentExtensions), false);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    UploadFile file;
    file.name = QFileInfo(chosen.first()).fileName();
    if (!QFileInfo::exists(chosen.first())) {
        snack(context, t(u"Could not open the file"_s) + u": "_s + chosen.first());
        return std::nullopt;
    }
    file.path = chosen.first();
    return file;
}

std::optional<UploadFile> fromCamera(QWidget* context, bool video) {
    // This build has no camera capture: say so rather than pretend.
    Q_UNUSED(video);
    snack(context, t(u"Could not open the camera"_s) + u": "_s +
                       t(u"No camera was found on this computer."_s));
    return std::nullopt;
}

}  // namespace tovio
