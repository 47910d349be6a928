#include "widgets/image_cache.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "api/api.h"
#include "app/services.h"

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
