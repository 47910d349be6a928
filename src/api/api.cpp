#include "api/api.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrlQuery>
#include <QUtf8StringView>
#include <coroutine>
#include <memory>

#include "utils/json_text.h"

namespace tovio {

namespace {

// The session cookie is ours to send: nothing the server sets is stored or sent back by Qt.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Transport failures: the request never got a complete HTTP answer.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 1 && code < 200) ||
           (code >= 300 && code < 400 && error != QNetworkReply::ProtocolInvalidOperationError);
}

int defaultPort(const QUrl& url) {
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// A form-data name or file name inside the quotes of Content-Disposition.
QByteArray quoted(const QString& text) {
    QByteArray out = text.toUtf8();
    out.replace("\r\n", "%0D%0A").replace('\r', "%0D%0A").replace('\n', "%0D%0A");
    out.replace('"', "%22");
    return '"' + out + '"';
}

}  // namespace

ApiException::ApiException(qint64 status, QString message)
    : status(status), message(std::move(message)), what_(this->message.toUtf8()) {}

// Suspends the coroutine that sends a request until the reply has finished. It lives in that
// coroutine's frame and is listed in `waits_` while suspended.
struct Api::Wait {
    QNetworkReply* reply;
    QList<Wait*>* waits;
    QMetaObject::Connection finished;

    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        waits->append(this);
        finished = QObject::connect(reply, &QNetworkReply::finished, reply, [this, waiter] {
            QObject::disconnect(finished);
            waits->removeOne(this);
            waiter.resume();  // may end the frame holding *this
        });
    }
    void await_resume() const noexcept {}
};

Api::Api(QString origin) : origin(std::move(origin)) {
    client_.setCookieJar(new NoCookies(&client_));
    client_.setTransferTimeout(kTransferTimeoutMs);
}

Api::~Api() {
    // QCoro 0.8 cannot cancel a suspended coroutine, and resuming one here (even later with a
    // NetworkError) would run its callers on into objects that may be gone already: the app
    // destroys its pages and store before the Api. So a request still waiting is detached: its
    // coroutine stays suspended for good (its frame is never freed, which is harmless at this
    // point), and the manager deletes the reply, which that frame does not own while waiting.
    for (Wait* wait : std::as_const(waits_)) {
        QObject::disconnect(wait->finished);
    }
    waits_.clear();
}

void Api::setTransferTimeout(int ms) {
    client_.setTransferTimeout(ms);
}

QString Api::abs(const QString& path) const {
    if (path.isEmpty() || path.startsWith(QLatin1String("http://")) ||
        path.startsWith(QLatin1String("https://"))) {
        return path;
    }
    if (path.startsWith(QLatin1Char('/'))) {
        return origin + path;
    }
    return origin + QLatin1Char('/') + path;
}

QMap<QString, QString> Api::mediaHeaders() const {
    QMap<QString, QString> headers;
    if (token) {
        headers.insert(QStringLiteral("Cookie"), cookieName + QLatin1Char('=') + *token);
    }
    return headers;
}

QMap<QString, QString> Api::mediaHeaders(const QString& url) const {
    return isOrigin(QUrl(abs(url))) ? mediaHeaders() : QMap<QString, QString>{};
}

bool Api::isOrigin(const QUrl& url) const {
    const QUrl home(origin);
    return url.isValid() && !url.host().isEmpty() && url.scheme() == home.scheme() &&
           url.host() == home.host() && url.port(defaultPort(url)) == home.port(defaultPort(home));
}

QList<std::pair<QByteArray, QByteArray>> Api::_headers() const {
    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("Accept"), QByteArray("application/json")});
    if (token) {
        headers.append({QByteArray("Cookie"), (cookieName + QLatin1Char('=') + *token).toUtf8()});
    }
    if (deviceId) {
        headers.append({QByteArray("X-Chat-Device"), deviceId->toUtf8()});
    }
    return headers;
}

QUrl Api::_uri(const QString& path, const TextPairs& query) const {
    QUrl url(abs(path));
    TextPairs items;
    auto put = [&items](const QString& key, const QString& value) {
        for (auto& item : items) {
            if (item.first == key) {
                item.second = value;
                return;
            }
        }
        items.append({key, value});
    };
    if (url.hasQuery()) {
        // Form decoding: '+' in the URL's own query is a blank.
        QString own = url.query(QUrl::FullyEncoded);
        own.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const auto& [key, value] : QUrlQuery(own).queryItems(QUrl::FullyDecoded)) {
            put(key, value);
        }
    }
    for (const auto& [key, value] : query) {
        put(key, value);
    }
    items.removeIf([](const auto& item) { return item.second.isEmpty(); });
    if (items.isEmpty()) {
        return url;
    }
    QByteArray text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    return url;
}

QJsonObject Api::_decode(int status, const QByteArray& body) {
    QJsonObject object;
    // Strict UTF-8 first: a body that is not valid UTF-8 counts as no object at all.
    if (QUtf8StringView(body).isValidUtf8()) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject()) {
            object = document.object();
        }
    }
    if (status < 400) {
        return object;
    }
    QString message;
    const QJsonValue error = object.value(QLatin1String("error"));
    const QJsonValue detail = object.value(QLatin1String("detail"));
    if (!error.isUndefined() && !error.isNull()) {
        message = jsonText(error);
    } else if (!detail.isUndefined() && !detail.isNull()) {
        message = jsonText(detail);
    } else {
        message = QStringLiteral("Something went wrong (%1).").arg(status);
    }
    if (message.size() > kMaxErrorText) {
        message.truncate(kMaxErrorText);
        if (message.back().isHighSurrogate()) {
            message.chop(1);
        }
        message += QChar(0x2026);
    }
    throw ApiException(status, message);
}

QNetworkRequest Api::request(const QUrl& url, bool withSession) const {
    QNetworkRequest request(url);
    // Redirects are followed by `fetch`, which decides what goes along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const bool session = withSession && isOrigin(url);
    for (const auto& [name, value] : _headers()) {
        if (session || name == "Accept") {
            request.setRawHeader(name, value);
        }
    }
    return request;
}

QCoro::Task<Api::Answer> Api::send(QNetworkReply* raw, QIODevice* sink) {
    // The answer is taken out of the reply as it arrives, into the sink for a successful
    // download or else into `body` up to the limit. The network thread stops reading while a
    // little waits unread, so an endless answer cannot pile up faster than it is taken here.
    constexpr qint64 kPiece = 256 * 1024;
    raw->setReadBufferSize(4 * kPiece);
    QByteArray body;
    bool tooLarge = false;
    bool sinkFailed = false;
    const qint64 limit = maxAnswerBytes;
    auto take = [raw, sink, limit, &body, &tooLarge, &sinkFailed] {
        const int code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool toSink = sink && code >= 200 && code < 300;
        while (!tooLarge && !sinkFailed && raw->bytesAvailable() > 0) {
            const QByteArray piece = raw->read(kPiece);
            if (toSink) {
                sinkFailed = sink->write(piece) != piece.size();
            } else if (body.size() + piece.size() > limit) {
                tooLarge = true;
            } else {
                body += piece;
            }
        }
        if (tooLarge || sinkFailed) {
            raw->abort();
        }
    };
    const QMetaObject::Connection reading =
        QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    // An answer that says up front it is too large is not waited for.
    const QMetaObject::Connection announced =
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, sink, limit, &tooLarge] {
            const int code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if ((!sink || code < 200 || code >= 300) && length.isValid() &&
                length.toLongLong() > limit) {
                tooLarge = true;
                raw->abort();
            }
        });
    co_await Wait{raw, &waits_, {}};
    QObject::disconnect(reading);
    QObject::disconnect(announced);
    ReplyPtr reply(raw);
    if (!tooLarge && !sinkFailed) {
        take();
    }
    if (sinkFailed) {
        throw std::runtime_error("Cannot write the downloaded file: " +
                                 sink->errorString().toStdString());
    }
    if (tooLarge) {
        throw NetworkError(kAnswerTooLargeText);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error())) {
        throw NetworkError(reply->errorString().toStdString());
    }
    Answer answer;
    answer.status = status.toInt();
    answer.body = std::move(body);
    answer.location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    co_return answer;
}

QCoro::Task<Api::Answer> Api::fetch(QUrl url, QIODevice* sink) {
    constexpr int kMaxRedirects = 10;
    bool withSession = true;
    for (int hops = 0;; ++hops) {
        Answer answer = co_await send(client_.get(request(url, withSession)), sink);
        if (answer.status < 300 || answer.status >= 400 || answer.location.isEmpty() ||
            hops == kMaxRedirects) {
            co_return answer;
        }
        const QUrl next = url.resolved(answer.location);
        const bool downgrade =
            url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        if (downgrade ||
            (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https"))) {
            co_return answer;
        }
        // The cookie and the device id belong to the origin that set them.
        withSession = withSession && next.scheme() == url.scheme() && next.host() == url.host() &&
                      next.port(defaultPort(next)) == url.port(defaultPort(url));
        url = next;
    }
}

QCoro::Task<QJsonObject> Api::get(QString path, TextPairs query) {
    const Answer answer = co_await fetch(_uri(path, query));
    co_return _decode(answer.status, answer.body);
}

QCoro::Task<QJsonObject> Api::postJson(QString path, OrderedJson body) {
    QNetworkRequest post = request(_uri(path));
    post.setRawHeader("Content-Type", "application/json");
    const Answer answer = co_await send(client_.post(post, body.toJson()));
    co_return _decode(answer.status, answer.body);
}

QCoro::Task<QJsonObject> Api::upload(QString path, TextPairs fields, FileParts files) {
    // Handed to the reply once sent: it reads the parts (and streams the files) while sending.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const auto& [name, file] : files) {
        if (!file.bytes && !file.path) {
            continue;
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=" + quoted(name) + "; filename=" + quoted(file.name));
        part.setRawHeader("Content-Type", "application/octet-stream");
        if (file.bytes) {
            part.setBody(*file.bytes);
        } else {
            auto* device = new QFile(*file.path, multipart.get());
            if (!device->open(QIODevice::ReadOnly)) {
                throw std::runtime_error("Cannot read the file to upload: " +
                                         device->errorString().toStdString());
            }
            part.setBodyDevice(device);
        }
        multipart->append(part);
    }
    QNetworkReply* reply = client_.post(request(_uri(path)), multipart.get());
    multipart.release()->setParent(reply);
    const Answer answer = co_await send(reply);
    co_return _decode(answer.status, answer.body);
}

QCoro::Task<QByteArray> Api::bytes(QString path) {
    Answer answer = co_await fetch(_uri(path));
    if (answer.status >= 400) {
        throw ApiException(answer.status, QStringLiteral("Could not download the file."));
    }
    co_return std::move(answer.body);
}

QCoro::Task<> Api::download(QString path, QString filePath) {
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Cannot write the downloaded file: " +
                                 file.errorString().toStdString());
    }
    const Answer answer = co_await fetch(_uri(path), &file);
    if (answer.status >= 400) {
        throw ApiException(answer.status, QStringLiteral("Could not download the file."));
    }
    if (!file.commit()) {
        throw std::runtime_error("Cannot write the downloaded file: " +
                                 file.errorString().toStdString());
    }
}

}  // namespace tovio
