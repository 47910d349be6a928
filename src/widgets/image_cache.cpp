/*
 * Loads pictures once and keeps them decoded in a cost-limited QCache, plus circle-cut pixmaps per
 * key and size. request and requestBytes start work only when mayLoad allows it, mark the key as
 * loading and launch a coroutine; fetch and fetchBytes both end in put, which decodes, then either
 * stores the image or records a failure with a growing retry delay, and emits loaded either way. A
 * generation counter shared by clear and put drops the results of loads started before the last
 * clear.
 */
#include "widgets/image_cache.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

#include "api/api.h"
#include "ui/services.h"

namespace tovio {

ImageCache& ImageCache::instance() {
    // Allocated once and never deleted, so it outlives any widget still painting at exit.
    static ImageCache* shared = new ImageCache;  // lives for the whole run
    return *shared;
}

// An injected clock wins; otherwise milliseconds since the static QElapsedTimer first started,
// which only grows.
qint64 ImageCache::now() const {
    if (now_) {
        return now_();
    }
    static const QElapsedTimer steady = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    return steady.elapsed();
}

bool ImageCache::failed(const QString& key) const {
    // A key with no entry, or whose retry time has passed, is not failed; the entry stays so the
    // next failure doubles the wait.
    const auto it = failed_.constFind(key);
    return it != failed_.cend() && now() < it->retryAt;
}

bool ImageCache::mayLoad(const QString& key) const {
    return !key.isEmpty() && !cache_.contains(key) && !loading_.contains(key) && !failed(key);
}

void ImageCache::request(const QString& url) {
    if (!mayLoad(url)) {
        return;
    }
    loading_.insert(url);
    fetch(url);
}

void ImageCache::requestBytes(const QString& key, std::function<QCoro::Task<QByteArray>()> load) {
    if (!mayLoad(key)) {
        return;
    }
    loading_.insert(key);
    fetchBytes(key, std::move(load));
}

void ImageCache::clear() {
    // Bumping generation_ makes the later put of any running load a no-op, since each load
    // compares against the generation it started with.
    ++generation_;
    cache_.clear();
    loading_.clear();
    failed_.clear();
    round_.clear();
}

void ImageCache::setClock(std::function<qint64()> nowMs) {
    now_ = std::move(nowMs);
}

QPixmap ImageCache::round(const QString& key, int pixels) {
    if (pixels <= 0) {
        return {};
    }
    // Looked up by key and size before the source image, so a cut stays usable after QCache evicts
    // its source.
    const std::pair<QString, int> at{key, pixels};
    if (const auto it = round_.constFind(at); it != round_.cend()) {
        return *it;
    }
    const QImage* picture = find(key);
    if (!picture) {
        return {};
    }
    // Kept small: avatars of a few sizes for the chats on screen.
    constexpr int kMaxRound = 512;
    // At 512 entries the whole table is emptied rather than trimmed.
    if (round_.size() >= kMaxRound) {
        round_.clear();
    }
    QPixmap cut(pixels, pixels);
    cut.fill(Qt::transparent);
    QPainter p(&cut);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, pixels, pixels));
    p.setClipPath(circle);
    // Covers the circle: the shorter side fills it, the longer one is cut evenly.
    const QSize size =
        picture->size().scaled(QSize(pixels, pixels), Qt::KeepAspectRatioByExpanding);
    // E.g. a 200 by 100 picture for 40 pixels scales to 80 by 40 and is drawn at x -20, cutting 20
    // pixels from each side.
    p.drawImage(QRect(QPoint((pixels - size.width()) / 2, (pixels - size.height()) / 2), size),
                *picture);
    p.end();
    round_.insert(at, cut);
    return cut;
}

QCoro::Task<> ImageCache::fetch(QString url) {
    // The generation is taken before the first suspension. Without Api, on a network error or at
    // status 400 and above, put gets empty bytes and records a failure.
    const quint64 generation = generation_;
    Api* api = services().api;
    if (!api) {
        put(url, QByteArray(), generation);
        co_return;
    }
    QNetworkRequest request{QUrl(api->abs(url))};
    const auto headers = api->mediaHeaders(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    // Aborts a transfer that receives no data for 30 seconds.
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network_.get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && status < 400) {
        bytes = reply->readAll();
    }
    reply->deleteLater();
    put(url, bytes, generation);
}

QCoro::Task<> ImageCache::fetchBytes(QString key, std::function<QCoro::Task<QByteArray>()> load) {
    const quint64 generation = generation_;
    QByteArray bytes;
    try {
        // Any exception from the loader counts as a failure, the same as empty bytes.
        bytes = co_await load();
    } catch (...) {
        bytes.clear();
    }
    put(key, bytes, generation);
}

void ImageCache::put(const QString& key, const QByteArray& bytes, quint64 generation) {
    if (generation != generation_) {
        return;  // asked for before clear(): not for the current user
    }
    loading_.remove(key);
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    if (image.isNull()) {
        // Waits go 5000, 10000, 20000 ms and so on, doubling up to 300000.
        Failure& failure = failed_[key];
        failure.wait =
            failure.wait == 0 ? kFirstRetryMs : std::min(failure.wait * 2, kLongestRetryMs);
        failure.retryAt = now() + failure.wait;
    } else {
        failed_.remove(key);
        // E.g. 1040 by 600 becomes 520 by 300; the cost is its size in KiB, at least 1, against
        // the kBudgetKb total.
        if (image.width() > kMaxWidth) {
            image = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
        }
        const int cost = std::max<int>(1, int(image.sizeInBytes() / 1024));
        cache_.insert(key, new QImage(std::move(image)), cost);
    }
    emit loaded(key);
}

}  // namespace tovio
