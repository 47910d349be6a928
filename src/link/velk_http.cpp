/*
 * Sends GET and JSON POST requests through one shared network access manager whose cookie jar
 * keeps nothing, and turns every outcome into a VelkReply. Both calls build their request through
 * request() and hand the reply to finish(). Neither sends anything for an invalid or scheme-less
 * URL; they give status 0 instead. finish() owns the reply, enforces the time limit and the size
 * cap, and decides which failures keep the status and body.
 */
#include "link/velk_http.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace tovio {

namespace {

// The largest whole answer taken; documents of the link are far smaller.
constexpr qint64 kMaxAnswer = 32 * 1024 * 1024;

// A jar that keeps nothing and gives nothing.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The deleter calls deleteLater, so the reply is released through the event loop on every exit.
// The timer aborts after timeoutMs, and the wait allows one more second so that abort normally
// comes first. An answer growing past 32 MiB is aborted once.
QCoro::Task<VelkReply> finish(QNetworkReply* raw, int timeoutMs) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        raw, [](QNetworkReply* r) { r->deleteLater(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, raw, &QNetworkReply::abort);
    limit.start(timeoutMs);
    bool tooLarge = false;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, &tooLarge](qint64 got, qint64) {
                         if (got > kMaxAnswer && !tooLarge) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    if (!raw->isFinished()) {
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(timeoutMs + 1000));
    }
    VelkReply answer;
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An oversized reply, a reply without an HTTP status, or one still unfinished gives status 0.
    if (tooLarge || !status.isValid() || !raw->isFinished()) {
        if (!raw->isFinished()) {
            raw->abort();
        }
        co_return answer;
    }
    const auto error = raw->error();
    // Codes below ContentAccessDenied are transport, proxy or cancellation errors. HTTP error
    // answers such as 404 carry codes at or above it, so their status and body are kept.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        co_return answer;  // transport failure or time-out
    }
    answer.status = status.toInt();
    answer.body = raw->readAll();
    co_return answer;
}

}  // namespace

// The manager is created on first use with the application object as its parent, and made again if
// it was destroyed. Its cookie jar is parented to it.
QNetworkAccessManager& VelkHttp::manager() {
    static QPointer<QNetworkAccessManager> client;
    if (!client) {
        client = new QNetworkAccessManager(QCoreApplication::instance());
        client->setCookieJar(new NoCookies(client));
        client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *client;
}

QNetworkRequest VelkHttp::request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    return request;
}

QCoro::Task<VelkReply> VelkHttp::get(QUrl url, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) {
        co_return VelkReply{};
    }
    QNetworkReply* reply = manager().get(request(url));
    co_return co_await finish(reply, timeoutMs);
}

QCoro::Task<VelkReply> VelkHttp::postJson(QUrl url, QByteArray body, int timeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty()) {
        co_return VelkReply{};
    }
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager().post(req, body);
    co_return co_await finish(reply, timeoutMs);
}

}  // namespace tovio
