#pragma once

#include <QByteArray>
#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <functional>

#include "screens/gallery_item.h"
#include "ui/completer.h"

namespace tovio {

// The gallery's files and decoded pictures, kept in caches of bounded size so that a gallery
// over thousands of photos holds only the recent ones. A file is fetched once while it stays
// cached and every caller waiting for it shares that fetch; pictures are decoded no larger than
// asked for.
class GalleryPictures : public QObject {
    Q_OBJECT

  public:
    using Fetch = std::function<QCoro::Task<QByteArray>(GalleryItem)>;

    static constexpr int kBytesBudgetKb = 32 * 1024;
    static constexpr int kPicturesBudgetKb = 64 * 1024;
    static constexpr int kThumbsBudgetKb = 8 * 1024;

    // `fetch` yields an item's file; by default the opened bytes of a secret item, otherwise
    // the server's file.
    explicit GalleryPictures(Fetch fetch = {}, QObject* parent = nullptr);
    ~GalleryPictures() override;

    // The file of `item`; throws when it cannot be fetched.
    QCoro::Task<QByteArray> bytesOf(GalleryItem item);

    // The decoded picture of a message, or null while it loads, failed or was never asked for.
    const QImage* picture(qint64 id) const { return pictures_.object(id); }
    const QImage* thumb(qint64 id) const { return thumbs_.object(id); }
    bool failed(qint64 id) const { return broken_.contains(id); }
    bool thumbFailed(qint64 id) const { return brokenThumbs_.contains(id); }

    // Starts fetching and decoding the picture within `bound` (device pixels) unless it is there
    // or on its way; `ready` follows, also when it failed.
    void request(const GalleryItem& item, QSize bound);
    // The same for a thumbnail `kGalleryThumbDecode` wide; `thumbReady` follows.
    void requestThumb(const GalleryItem& item);
    // Forgets the files and pictures of one message (after it changed or went).
    void forget(qint64 id);

    // Decodes `bytes` no larger than `bound` (turned upright by the file's orientation); a null
    // picture when they are not one.
    static QImage decode(const QByteArray& bytes, QSize bound);

  signals:
    void ready(qint64 id);
    void thumbReady(qint64 id);

  private:
    QCoro::Task<> load(GalleryItem item, QSize bound, bool thumb);

    Fetch fetch_;
    QCache<qint64, QByteArray> bytes_{kBytesBudgetKb};
    QCache<qint64, QImage> pictures_{kPicturesBudgetKb};
    QCache<qint64, QImage> thumbs_{kThumbsBudgetKb};
    QSet<qint64> fetching_;
    QHash<qint64, QList<Completer<bool>>> waiters_;  // callers sharing a running fetch
    QHash<qint64, QString> fetchErrors_;
    QSet<qint64> decoding_;
    QSet<qint64> decodingThumbs_;
    QSet<qint64> broken_;
    QSet<qint64> brokenThumbs_;
};

}  // namespace tovio
