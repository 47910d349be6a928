#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QUrl>

class QNetworkAccessManager;

namespace tovio {

// One answer of the link library's HTTP client. `status` is 0 when no answer came (network
// failure, refused address, time-out).
struct VelkReply {
    int status = 0;
    QByteArray body;

    bool ok() const { return status == 200; }
};

// The plain HTTP client of the sibling-app link: its own network access manager on the UI
// thread, without the chat session's cookie (cookies are neither sent nor kept) and without
// the device header, so nothing of the signed-in session reaches the link's services.
class VelkHttp {
  public:
    static QNetworkAccessManager& manager();
    // A request for `url` that carries no cookie and follows no redirect to another origin.
    static QNetworkRequest request(const QUrl& url);

    // A whole answer; `timeoutMs` bounds the whole exchange. Never throws.
    static QCoro::Task<VelkReply> get(QUrl url, int timeoutMs);
    static QCoro::Task<VelkReply> postJson(QUrl url, QByteArray body, int timeoutMs);
};

}  // namespace tovio
