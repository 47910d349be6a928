#include "widgets/image_cache.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "api/api.h"
#include "ui/services.h"

namespace tovio {

ImageCache& ImageCache::instance() {
    static ImageCache* shared = new ImageCache;  // lives for the whole run
    return *shared;
}

void ImageCache::request(const QString& url) {
    if (url.isEmpty() || cache_.contains(url) || loading_.contains(url) || failed_.contains(url)) {
        return;
    }
    loading_.insert(url);
    fetch(url);
}

void ImageCache::requestBytes(const QString& key, std::function<QCoro::Task<QByteArray>()> load) {
    if (key.isEmpty() || cache_.contains(key) || loading_.contains(key) || failed_.contains(key)) {
        return;
    }
    loading_.insert(key);
    fetchBytes(key, std::move(load));
}

void ImageCache::clear() {
    cache_.clear();
    failed_.clear();
    round_.clear();
}

QPixmap ImageCache::round(const QString& key, int pixels) {
    if (pixels <= 0) {
        return {};
    }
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
    p.drawImage(QRect(QPoint((pixels - size.width()) / 2, (pixels - size.height()) / 2), size),
                *picture);
    p.end();
    round_.insert(at, cut);
    return cut;
}

QCoro::Task<> ImageCache::fetch(QString url) {
    Api* api = services().api;
    if (!api) {
        loading_.remove(url);
        failed_.insert(url);
        emit loaded(url);
        co_return;
    }
    QNetworkRequest request{QUrl(api->abs(url))};
    const auto headers = api->mediaHeaders(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network_.get(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && status < 400) {
        bytes = reply->readAll();
    }
    reply->deleteLater();
    put(url, bytes);
}

QCoro::Task<> ImageCache::fetchBytes(QString key, std::function<QCoro::Task<QByteArray>()> load) {
    QByteArray bytes;
    try {
        bytes = co_await load();
    } catch (...) {
        bytes.clear();
    }
    put(key, bytes);
}

void ImageCache::put(const QString& key, const QByteArray& bytes) {
    loading_.remove(key);
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    if (image.isNull()) {
        failed_.insert(key);
    } else {
        if (image.width() > kMaxWidth) {
            image = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
        }
        const int cost = std::max<int>(1, int(image.sizeInBytes() / 1024));
        cache_.insert(key, new QImage(std::move(image)), cost);
    }
    emit loaded(key);
}

}  // namespace tovio
