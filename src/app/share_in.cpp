/*
 * Holds shares that later program starts hand over until a handler takes them. ShareInbox is one
 * static instance. deliver calls the handler while its owner lives, or else overwrites a single
 * pending slot, and setHandler drains that slot. shareOf builds a share from a Handover, and
 * receiveHandovers connects a SingleInstance's received signal to deliver.
 */
#include "app/share_in.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QWidget>

#include "app/single_instance.h"
#include "ui/foreground.h"

namespace tovio {

ShareInbox& ShareInbox::instance() {
    static ShareInbox inbox;
    return inbox;
}

void ShareInbox::deliver(VelkShare share) {
    // owner_ is a QPointer, so a destroyed owner counts as no handler even without stop.
    if (owner_ && handler_) {
        handler_(share);
        return;
    }
    // Only one share waits; a later one replaces it.
    pending_ = std::move(share);
}

void ShareInbox::setHandler(QObject* owner, Handler handler) {
    owner_ = owner;
    handler_ = std::move(handler);
    if (pending_ && owner_ && handler_) {
        // Moved out and reset before the call, so a handler that delivers again does not find it
        // still pending.
        VelkShare share = std::move(*pending_);
        pending_.reset();
        handler_(share);
    }
}

void ShareInbox::stop(const QObject* owner) {
    // A stop from another owner leaves the current handler in place.
    if (owner_ == owner) {
        owner_ = nullptr;
        handler_ = nullptr;
    }
}

VelkShare shareOf(const Handover& handover) {
    VelkShare share;
    share.text = handover.text;
    static const QMimeDatabase mimes;
    for (const QString& path : handover.files) {
        const QFileInfo info(path);
        // Missing paths, paths that are not regular files and unreadable paths are skipped.
        if (!info.isFile() || !info.isReadable()) {
            continue;
        }
        VelkSharedFile file;
        file.path = info.absoluteFilePath();
        file.name = info.fileName();
        const QMimeType type = mimes.mimeTypeForFile(info);
        // When the type is not recognised, mime is left empty.
        file.mime = type.isDefault() ? QString() : type.name();
        share.files.append(file);
    }
    return share;
}

void receiveHandovers(SingleInstance& instance, QWidget& window) {
    QObject::connect(&instance, &SingleInstance::received, &window,
                     [window = &window](const Handover& handover) {
                         bringForward(window);
                         if (!handover.share) {
                             return;
                         }
                         VelkShare share = shareOf(handover);
                         // Whitespace-only text with no usable files is dropped, though the window
                         // has already come forward.
                         if (!share.text.trimmed().isEmpty() || !share.files.isEmpty()) {
                             ShareInbox::instance().deliver(std::move(share));
                         }
                     });
}

}  // namespace tovio
