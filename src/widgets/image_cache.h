#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <functional>

namespace tovio {

// Pictures of messages and avatars, loaded once and kept in a small in-memory cache. Server
// pictures are fetched from `Api.abs(url)` with `Api.mediaHeaders`; secret pictures come from
// a loader of their opened bytes. Listeners hear `loaded` when a picture arrived or failed.
class ImageCache : public QObject {
    Q_OBJECT

  public:
    // Pictures are scaled down to this width when decoded.
    static constexpr int kMaxWidth = 520;
    static constexpr int kBudgetKb = 48 * 1024;

    static ImageCache& instance();

    // The picture under `key`, or null while it loads, failed or was never asked for.
    const QImage* find(const QString& key) const { return cache_.object(key); }
    bool failed(const QString& key) const { return failed_.contains(key); }

    // Starts loading a server picture unless it is cached, loading or failed.
    void request(const QString& url);
    // The same for a picture whose bytes `load` yields (secret pictures).
    void requestBytes(const QString& key, std::function<QCoro::Task<QByteArray>()> load);
    // The picture under `key` cut to a circle of `pixels` device pixels, made once per key and
    // size so that lists draw it without scaling; null while it is not loaded.
    QPixmap round(const QString& key, int pixels);
    // Forgets everything (a new user).
    void clear();

  signals:
    void loaded(const QString& key);

  private:
    QCoro::Task<> fetch(QString url);
    QCoro::Task<> fetchBytes(QString key, std::function<QCoro::Task<QByteArray>()> load);
    void put(const QString& key, const QByteArray& bytes);

    QCache<QString, QImage> cache_{kBudgetKb};
    QSet<QString> loading_;
    QSet<QString> failed_;
    QHash<std::pair<QString, int>, QPixmap> round_;
    QNetworkAccessManager network_;
};

}  // namespace tovio
