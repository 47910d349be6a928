/*
 * Fetches and decodes gallery media. `request` and `requestThumb` mark an id as decoding and
 * schedule `load` on the event loop. `load` gets the file through `bytesOf`, decodes it within a
 * bound, stores the picture or a failure mark, and emits a signal. `bytesOf` serves files from a
 * cost-bounded cache. It lets concurrent callers for one id share a single fetch through
 * `fetching_`, `waiters_` and `fetchErrors_`. Full pictures and thumbnails use separate caches and
 * failure sets but share the same file bytes.
 */
#include "screens/gallery_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

#include "api/api.h"
#include "ui/metrics.h"
#include "ui/services.h"

namespace tovio {

namespace {

// Cache cost in whole kilobytes, never below 1: 500 bytes gives 0, raised to 1; 3000 bytes gives
// 2.
int costKb(qint64 bytes) {
    return int(std::max<qint64>(1, bytes / 1024));
}

// The default fetch: a secret item's own loader, otherwise the server's file at its media URL.
QCoro::Task<QByteArray> fetchItem(GalleryItem item) {
    if (item.load) {
        co_return co_await item.load();
    }
    co_return co_await services().api->bytes(item.message.mediaUrl);
}

}  // namespace

GalleryPictures::GalleryPictures(Fetch fetch, QObject* parent)
    : QObject(parent), fetch_(fetch ? std::move(fetch) : fetchItem) {}

// Waiters are completed with false, and each one then finds `self` gone and throws instead of
// reading members.
GalleryPictures::~GalleryPictures() {
    // Whoever waits for a fetch hears that the gallery went.
    for (QList<Completer<bool>>& list : waiters_) {
        for (Completer<bool>& waiter : list) {
            waiter.complete(false);
        }
    }
}

QCoro::Task<QByteArray> GalleryPictures::bytesOf(GalleryItem item) {
    QPointer self(this);
    const qint64 id = item.message.id;
    // Somebody else's fetch of the same file: wait for it and take its result.
    while (fetching_.contains(id)) {
        Completer<bool> done;
        waiters_[id].append(done);
        co_await done.wait();
        if (!self) {
            throw std::runtime_error("the gallery closed");
        }
        // A finished fetch that failed makes its waiters throw that error rather than start a
        // second attempt.
        if (!fetching_.contains(id) && fetchErrors_.contains(id)) {
            throw std::runtime_error(fetchErrors_.value(id).toStdString());
        }
    }
    // Checked only after any running fetch ends, so a waiter takes the bytes the shared fetch just
    // cached. A cache miss (never fetched or evicted) falls through to a fresh fetch.
    if (const QByteArray* cached = bytes_.object(id)) {
        co_return *cached;
    }
    // Marked before the first await so any caller arriving meanwhile waits instead of fetching
    // again; an older error for this id is cleared.
    fetching_.insert(id);
    fetchErrors_.remove(id);
    QByteArray data;
    QString error;
    try {
        // Errors are caught rather than passed on so that `fetching_` and the waiters below are
        // settled first; otherwise waiters would never wake.
        data = co_await fetch_(item);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Could not download the file.");
    }
    // The object may have been destroyed during the fetch, so no member may be touched after that.
    if (!self) {
        throw std::runtime_error("the gallery closed");
    }
    fetching_.remove(id);
    if (!error.isEmpty()) {
        fetchErrors_.insert(id, error);
    } else {
        // The cache owns the copy and may evict it once the 32 MB byte budget is exceeded.
        bytes_.insert(id, new QByteArray(data), costKb(data.size()));
    }
    // `take` removes the list, so the destructor cannot complete these waiters a second time.
    for (Completer<bool>& waiter : waiters_.take(id)) {
        waiter.complete(true);
    }
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
    co_return data;
}

void GalleryPictures::request(const GalleryItem& item, QSize bound) {
    const qint64 id = item.message.id;
    // A picture that failed once is not retried until `forget` clears its failure mark.
    if (pictures_.contains(id) || decoding_.contains(id) || broken_.contains(id)) {
        return;
    }
    decoding_.insert(id);
    // From the event loop: a picture is never decoded inside a paint or a page change.
    QTimer::singleShot(0, this, [this, item, bound] { load(item, bound, false); });
}

void GalleryPictures::requestThumb(const GalleryItem& item) {
    const qint64 id = item.message.id;
    if (thumbs_.contains(id) || decodingThumbs_.contains(id) || brokenThumbs_.contains(id)) {
        return;
    }
    decodingThumbs_.insert(id);
    QTimer::singleShot(0, this, [this, item] {
        // The thumbnail bound is four times taller than wide. A tall picture is limited by the
        // height only when it is more than four times as tall as it is wide.
        load(item, QSize(metrics::kGalleryThumbDecode, metrics::kGalleryThumbDecode * 4), true);
    });
}

void GalleryPictures::forget(qint64 id) {
    bytes_.remove(id);
    pictures_.remove(id);
    thumbs_.remove(id);
    broken_.remove(id);
    brokenThumbs_.remove(id);
}

// Any fetch or decode failure leaves `picture` null, which is recorded as broken. The signal is
// emitted in both cases so the view stops waiting.
QCoro::Task<> GalleryPictures::load(GalleryItem item, QSize bound, bool thumb) {
    QPointer self(this);
    const qint64 id = item.message.id;
    QImage picture;
    try {
        const QByteArray data = co_await bytesOf(item);
        if (!self) {
            co_return;
        }
        picture = decode(data, bound);
    } catch (...) {
        if (!self) {
            co_return;
        }
    }
    (thumb ? decodingThumbs_ : decoding_).remove(id);
    // The decoding mark is dropped before this, so a later request after `forget` can start again.
    if (picture.isNull()) {
        (thumb ? brokenThumbs_ : broken_).insert(id);
    } else {
        const int cost = costKb(picture.sizeInBytes());
        (thumb ? thumbs_ : pictures_).insert(id, new QImage(std::move(picture)), cost);
    }
    if (thumb) {
        emit thumbReady(id);
    } else {
        emit ready(id);
    }
}

QImage GalleryPictures::decode(const QByteArray& bytes, QSize bound) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Only shrinks, and only when the picture is larger in either dimension. For example,
    // 4000x3000 within 1000x1000 is read at 1000x750, while a smaller picture keeps its own size.
    if (size.isValid() && bound.isValid() &&
        (size.width() > bound.width() || size.height() > bound.height())) {
        // A turned picture (orientation 5 to 8) is read before it is turned: bound it turned.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // The scaled size applies before rotation. A stored 4000x3000 picture turned upright in a
        // 1000x500 bound is scaled within 500x1000 to 500x375, which becomes 375x500 after
        // turning.
        reader.setScaledSize(size.scaled(turned ? bound.transposed() : bound, Qt::KeepAspectRatio));
    }
    // An unreadable or non-image buffer yields a null image, which `load` records as a failure.
    QImage picture = reader.read();
    if (picture.isNull()) {
        return picture;
    }
    // The form painters draw fastest.
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
}

}  // namespace tovio
