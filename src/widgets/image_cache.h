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

    // A picture that failed is tried again when asked for after this long, then after twice
    // as long each time, up to the longest wait.
    static constexpr qint64 kFirstRetryMs = 5000;
    static constexpr qint64 kLongestRetryMs = 5 * 60 * 1000;

    // The picture under `key`, or null while it loads, failed or was never asked for.
    const QImage* find(const QString& key) const { return cache_.object(key); }
    // True while a failed picture waits for its next try (painters then show it as failed and
    // ask again on a later paint).
    bool failed(const QString& key) const;

    // Starts loading a server picture unless it is cached, loading or failed a moment ago.
    void request(const QString& url);
    // The same for a picture whose bytes `load` yields (secret pictures).
    void requestBytes(const QString& key, std::function<QCoro::Task<QByteArray>()> load);
    // The picture under `key` cut to a circle of `pixels` device pixels, made once per key and
    // size so that lists draw it without scaling; null while it is not loaded.
    QPixmap round(const QString& key, int pixels);
    // Forgets everything (a new user); loads still running are dropped when they end.
    void clear();
    // The clock the retries follow, in milliseconds; none for the steady clock (tests set their
    // own).
    void setClock(std::function<qint64()> nowMs);

  signals:
    void loaded(const QString& key);

  private:
    struct Failure {
        qint64 retryAt = 0;
        qint64 wait = 0;  // before retryAt
    };

    // True when `key` may start loading now.
    bool mayLoad(const QString& key) const;
    qint64 now() const;
    QCoro::Task<> fetch(QString url);
    QCoro::Task<> fetchBytes(QString key, std::function<QCoro::Task<QByteArray>()> load);
    void put(const QString& key, const QByteArray& bytes, quint64 generation);

    QCache<QString, QImage> cache_{kBudgetKb};
    QSet<QString> loading_;
    QHash<QString, Failure> failed_;
    quint64 generation_ = 0;  // bumped by clear()
    std::function<qint64()> now_;
    QHash<std::pair<QString, int>, QPixmap> round_;
    QNetworkAccessManager network_;
};

}  // namespace tovio
