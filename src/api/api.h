#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "api/models.h"
#include "utils/ordered_json.h"

namespace tovio {

// What the user sees for every failure that is not an answer of the server.
inline constexpr char kNetworkErrorText[] =
    "Could not reach the server. Check your internet connection.";

// An answer that moves no byte (either way) for this long is given up as a broken connection;
// a transfer that keeps moving is never cut.
inline constexpr int kTransferTimeoutMs = 30000;
// The largest answer read into memory; larger ones fail with kAnswerTooLargeText. Files go
// to the disk through `download` instead.
inline constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
inline constexpr char kAnswerTooLargeText[] = "The server's answer is too large.";
// Longest error text of the server that is shown; a longer one is cut.
inline constexpr qsizetype kMaxErrorText = 500;

// A server answer with status 400 or more.
class ApiException : public std::exception {
  public:
    ApiException(qint64 status, QString message);

    const char* what() const noexcept override { return what_.constData(); }

    qint64 status = 0;
    QString message;  // shown to the user

  private:
    QByteArray what_;
};

// The server could not be reached, or the connection broke before a whole answer arrived.
class NetworkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Ordered text pairs: query parameters and multipart text fields.
using TextPairs = QList<std::pair<QString, QString>>;
// Multipart file parts in order: (form field name, file).
using FileParts = QList<std::pair<QString, UploadFile>>;

// The single gateway to the chat server: URLs on the web origin, the session cookie, the device
// header, and one rule that turns every answer into a JSON object or an ApiException.
// Lives on the UI thread; several requests may be in flight at once.
class Api {
  public:
    explicit Api(QString origin);
    // Requests still waiting for their answers are abandoned: their callers are never resumed.
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    QString origin;                // scheme and host, no trailing slash
    std::optional<QString> token;  // session token; none while signed out
    QString cookieName = QStringLiteral("velk_session");
    std::optional<QString> deviceId;  // sent once the device keys are loaded

    // Absolute URL of a server path; absolute http(s) URLs and the empty text are unchanged.
    QString abs(const QString& path) const;

    QCoro::Task<QJsonObject> get(QString path, TextPairs query = {});
    QCoro::Task<QJsonObject> postJson(QString path, OrderedJson body);
    // Multipart POST; file parts are streamed from disk when they hold a path.
    QCoro::Task<QJsonObject> upload(QString path, TextPairs fields, FileParts files);
    // Raw body of a GET; any status of 400 or more throws "Could not download the file.".
    QCoro::Task<QByteArray> bytes(QString path);
    // Writes the body of a GET to `filePath` as it arrives (the file is replaced only when the
    // whole body came); fails like `bytes`, and with a runtime_error when the file cannot be
    // written.
    QCoro::Task<> download(QString path, QString filePath);

    // For tests: how long a transfer may stand still, and the in-memory answer limit.
    void setTransferTimeout(int ms);
    qint64 maxAnswerBytes = kMaxAnswerBytes;

    // Headers that outside media loaders send with a URL made by `abs`: only the cookie, and
    // only while signed in. The first form is for the origin's own URLs; the second sends
    // nothing to a URL on another origin (scheme, host and port).
    QMap<QString, QString> mediaHeaders() const;
    QMap<QString, QString> mediaHeaders(const QString& url) const;

  private:
    QList<std::pair<QByteArray, QByteArray>> _headers() const;
    QUrl _uri(const QString& path, const TextPairs& query = {}) const;
    static QJsonObject _decode(int status, const QByteArray& body);

    struct Answer {
        int status = 0;
        QByteArray body;
        QUrl location;  // of a redirect
    };
    // Whether `url` is on the web origin: the only place the session headers go.
    bool isOrigin(const QUrl& url) const;
    // A request to `url`; the session headers go only with `withSession`, and only to the origin.
    QNetworkRequest request(const QUrl& url, bool withSession = true) const;
    // Waits for the whole answer; throws NetworkError when no complete HTTP answer arrived or
    // it is larger than maxAnswerBytes. With a sink, the body of a successful answer is
    // written there as it arrives instead.
    QCoro::Task<Answer> send(QNetworkReply* reply, QIODevice* sink = nullptr);
    // GET that follows redirects; the session headers are not sent on to another origin.
    QCoro::Task<Answer> fetch(QUrl url, QIODevice* sink = nullptr);

    struct Wait;  // a request waiting for its answer
    QList<Wait*> waits_;
    QNetworkAccessManager client_;
};

}  // namespace tovio
