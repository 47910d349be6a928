/*
 * Supplies the help pages: topic lists decoded from JSON, a search over those topics, and the ask
 * and ticket exchanges with the help service. Topics come from a download that velkHelpRefresh
 * stores under one preference key. velkHelpSaved reads that copy back and falls back to the
 * built-in document when nothing decodes. Asks and tickets both go through velkHelpPost, which
 * tags the reply with its HTTP status so that 429 can become the rate-limit line. Every text shown
 * to the user passes through rt.
 */
#include "link/velk_help.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "link/velk_http.h"
#include "link/velk_link.h"
#include "link/velk_link_text.h"
#include "platform/prefs.h"
#include "utils/json_text.h"
#include "utils/ordered_json.h"

namespace tovio {

namespace {

// These limits bound the whole exchange: 8 s for the topic list, and 30 s for asks and tickets
// sent through velkHelpPost.
constexpr int kTopicsTimeoutMs = 8000;
constexpr int kPostTimeoutMs = 30000;
// Holds the last downloaded topics as a compact JSON array.
const QString kTopicsKey = QStringLiteral("velk.help.topics");
// These English message-bar texts pass through rt where they are used; kTooMany answers status 429
// for both asks and tickets.
const char* const kOffline = "No internet — showing the help saved on this device.";
const char* const kTooMany = "Too many requests — please try again later.";
const char* const kNotSent = "Could not send — please try again.";

// The help this build carries, in the format the help service sends.
const char* const kBuiltIn = R"JSON({"topics": [
 {"id": "start-chat", "icon": "💬", "title": "Start a chat",
  "summary": "Find someone on SOLVAR and send the first message.",
  "purpose": "Every chat starts from the people search of the Contacts tab.",
  "steps": ["Open the Contacts tab.", "Type a name or user name.", "Tap the person, then write your message."],
  "tips": ["Groups start from the same search: tick several people."],
  "tags": ["message", "contact", "new", "person"]},
 {"id": "secret-chat", "icon": "🔒", "title": "Secret chats",
  "summary": "End-to-end encrypted chats that live on this device only.",
  "purpose": "In a secret chat only the two devices can read the messages; the server stores sealed data.",
  "steps": ["Open a person's chat info.", "Choose Start secret chat.", "Wait until the other device accepts."],
  "flow": ["Both devices agree on a key.", "Every message is sealed before it leaves the device."],
  "tips": ["Compare the safety number to be sure you talk to the right device."],
  "tags": ["encryption", "private", "safety number", "key"]},
 {"id": "calls", "icon": "📞", "title": "Voice and video calls",
  "summary": "Call anyone you chat with, with or without video.",
  "steps": ["Open the chat.", "Tap the phone or camera button at the top."],
  "tips": ["Calls need the microphone; video calls also need the camera."],
  "tags": ["call", "video", "voice", "microphone", "camera"]},
 {"id": "status", "icon": "🟢", "title": "Status updates",
  "summary": "Share a photo or a line of text for 24 hours.",
  "steps": ["Open the Status tab.", "Tap the add button.", "Pick a photo or write a text."],
  "tags": ["status", "story", "photo", "24 hours"]},
 {"id": "update", "icon": "⬆️", "title": "Keep the app up to date",
  "summary": "The app downloads a newer build by itself and installs it when you close it.",
  "steps": ["Open SOLVAR apps from the title bar.", "Under Updates, tap Update when a new build is offered."],
  "tips": ["Closing the app installs a downloaded update."],
  "tags": ["update", "version", "install", "new build"]}
]})JSON";

// Removes every "**", so "**Open** the tab" shows as "Open the tab"; single "*" characters stay.
QString stripStars(QString text) {
    return text.remove(QStringLiteral("**"));
}

}  // namespace

// A parse error gives the empty list. An object without a "topics" array also gives an empty list,
// because toArray yields an empty array. For example, [{"id":"a"}, 3, "x"] yields one topic.
QList<VelkTopic> velkHelpDecode(const QByteArray& text) {
    QList<VelkTopic> out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        return out;
    }
    QJsonArray topics;
    if (doc.isArray()) {
        topics = doc.array();
    } else if (doc.isObject()) {
        topics = doc.object().value(QLatin1String("topics")).toArray();
    }
    for (const QJsonValue& v : topics) {
        if (v.isObject()) {
            out.append(v.toObject());
        }
    }
    return out;
}

QList<VelkTopic> velkHelpBuiltIn() {
    return velkHelpDecode(QByteArray(kBuiltIn));
}

// The built-in topics are used when there is no preference store, no stored value, or a stored
// value that decodes to no topics.
QList<VelkTopic> velkHelpSaved() {
    if (Prefs* prefs = velkEnv().prefs) {
        if (const auto stored = prefs->value(kTopicsKey)) {
            QList<VelkTopic> topics = velkHelpDecode(stored->toUtf8());
            if (!topics.isEmpty()) {
                return topics;
            }
        }
    }
    return velkHelpBuiltIn();
}

// Only status 200 counts, and an empty decoded list is rejected, so a bad download never replaces
// the stored copy. Topics are stored as a bare array, which velkHelpDecode also accepts. Without a
// preference store the topics are still returned but not kept.
QCoro::Task<std::optional<QList<VelkTopic>>> velkHelpRefresh() {
    const VelkReply reply = co_await VelkHttp::get(
        QUrl(velkUrl(QStringLiteral("/api/v1/help/app/tovio"))), kTopicsTimeoutMs);
    if (!reply.ok()) {
        co_return std::nullopt;
    }
    QList<VelkTopic> topics = velkHelpDecode(reply.body);
    if (topics.isEmpty()) {
        co_return std::nullopt;
    }
    if (Prefs* prefs = velkEnv().prefs) {
        QJsonArray array;
        for (const VelkTopic& t : topics) {
            array.append(t);
        }
        prefs->setValue(kTopicsKey,
                        QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
    co_return topics;
}

// Only status 0 or a body that is not a JSON object gives none. An object that comes back with 429
// or 500 is still returned, with "_status" set; a service member of that name is overwritten.
QCoro::Task<std::optional<QJsonObject>> velkHelpPost(QString kind, OrderedJson body) {
    const VelkReply reply = co_await VelkHttp::postJson(
        QUrl(velkUrl(QStringLiteral("/api/v1/help/") + kind)), body.toJson(), kPostTimeoutMs);
    if (reply.status == 0) {
        co_return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject()) {
        co_return std::nullopt;
    }
    QJsonObject answer = doc.object();
    answer.insert(QStringLiteral("_status"), reply.status);
    co_return answer;
}

// A topic is kept when its joined, lower-cased text contains each query word as a substring. An
// empty query therefore shows every topic, while "chat key" needs both words. Icon, flow and tips
// are not searched.
QList<VelkTopic> velkHelpShown(const QList<VelkTopic>& topics, const QString& query,
                               const QString& openId) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = query.toLower().split(blanks, Qt::SkipEmptyParts);
    QList<VelkTopic> shown;
    for (const VelkTopic& topic : topics) {
        QStringList parts{jsonText(topic.value(QLatin1String("title"))),
                          jsonText(topic.value(QLatin1String("summary"))),
                          jsonText(topic.value(QLatin1String("purpose")))};
        parts += velkTopicList(topic, QStringLiteral("tags"));
        parts += velkTopicList(topic, QStringLiteral("steps"));
        const QString text = parts.join(QLatin1Char(' ')).toLower();
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&text](const QString& w) { return text.contains(w); });
        if (all) {
            shown.append(topic);
        }
    }
    // The topic whose "id" equals openId moves to the front and the rest keep their filtered
    // order; nothing moves if the filter dropped that topic.
    if (!openId.isEmpty()) {
        std::stable_partition(shown.begin(), shown.end(), [&openId](const VelkTopic& t) {
            return jsonText(t.value(QLatin1String("id"))) == openId;
        });
    }
    return shown;
}

QString velkTopicIcon(const VelkTopic& topic) {
    const QString icon = jsonText(topic.value(QLatin1String("icon")));
    return icon.isEmpty() ? QStringLiteral("📘") : icon;
}

// A missing key or a non-array value gives an empty list; each element becomes text through
// jsonText.
QStringList velkTopicList(const VelkTopic& topic, const QString& key) {
    QStringList out;
    for (const QJsonValue& v : topic.value(key).toArray()) {
        out.append(jsonText(v));
    }
    return out;
}

// No reply gives the offline line before any status is read, and 429 is tested before "answer" is
// read. Any other status shows "answer" as it is, possibly empty, and keeps only the object
// elements of "sources".
VelkAnswer velkAnswerOf(const std::optional<QJsonObject>& reply) {
    VelkAnswer out;
    if (!reply) {
        out.answer = rt(QString::fromUtf8(kOffline));
        return out;
    }
    if (reply->value(QLatin1String("_status")).toInt() == 429) {
        out.answer = rt(QString::fromUtf8(kTooMany));
        return out;
    }
    out.answer = stripStars(jsonText(reply->value(QLatin1String("answer"))));
    for (const QJsonValue& v : reply->value(QLatin1String("sources")).toArray()) {
        if (v.isObject()) {
            out.sources.append(v.toObject());
        }
    }
    return out;
}

QCoro::Task<VelkAnswer> velkHelpAsk(QString question, QString lang) {
    OrderedJson body{{QStringLiteral("app"), QStringLiteral("tovio")},
                     {QStringLiteral("question"), question},
                     {QStringLiteral("lang"), lang}};
    const std::optional<QJsonObject> reply = co_await velkHelpPost(QStringLiteral("ask"), body);
    co_return velkAnswerOf(reply);
}

// A contact or message that is empty or only whitespace is refused; the name may be empty.
QString velkTicketProblem(const QString& contact, const QString& message) {
    if (contact.trimmed().isEmpty() || message.trimmed().isEmpty()) {
        return rt(QStringLiteral("Please write your message and a phone number or email."));
    }
    return {};
}

// Success needs "ok" to be exactly the JSON value true, so "ok": 1 is a failure. A "ticket_id" of
// 57 then ends the thanks with "Ticket no. 57".
QString velkTicketResult(const std::optional<QJsonObject>& reply) {
    if (!reply) {
        return rt(QString::fromUtf8(kNotSent));
    }
    if (reply->value(QLatin1String("ok")) == QJsonValue(true)) {
        return rt(QStringLiteral("Thank you — we will reply on your phone or email. Ticket no.")) +
               QLatin1Char(' ') + jsonText(reply->value(QLatin1String("ticket_id")));
    }
    if (reply->value(QLatin1String("_status")).toInt() == 429) {
        return rt(QString::fromUtf8(kTooMany));
    }
    return rt(QString::fromUtf8(kNotSent));
}

// Trimming here matches the trimmed test in velkTicketProblem.
QCoro::Task<QString> velkHelpTicket(QString name, QString contact, QString message) {
    OrderedJson body{{QStringLiteral("app"), QStringLiteral("tovio")},
                     {QStringLiteral("name"), name.trimmed()},
                     {QStringLiteral("contact"), contact.trimmed()},
                     {QStringLiteral("message"), message.trimmed()}};
    const std::optional<QJsonObject> reply = co_await velkHelpPost(QStringLiteral("ticket"), body);
    co_return velkTicketResult(reply);
}

}  // namespace tovio
