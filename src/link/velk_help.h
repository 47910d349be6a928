#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tovio {

class OrderedJson;

// One help topic as the help service sends it ("id", "icon", "title", "summary", "purpose",
// "steps", "flow", "tips", "tags", and members kept but not shown).
using VelkTopic = QJsonObject;

// The topics of a topics document: an object with a "topics" array, or a bare array; elements
// that are not objects are skipped. Empty on any failure.
QList<VelkTopic> velkHelpDecode(const QByteArray& text);

// The topics the build carries.
QList<VelkTopic> velkHelpBuiltIn();
// The stored topics ("velk.help.topics"), or the built-in ones when none decode.
QList<VelkTopic> velkHelpSaved();
// Downloads the topics; stores and returns them, or none on any failure or an empty list.
QCoro::Task<std::optional<QList<VelkTopic>>> velkHelpRefresh();

// Posts a JSON body to "/api/v1/help/" + `kind`; the answer object with "_status" added, or
// none when there is no JSON object back.
QCoro::Task<std::optional<QJsonObject>> velkHelpPost(QString kind, OrderedJson body);

// The topics a search shows: every lower-case word of `query` in the topic's search text
// (title, summary, purpose, tags, steps); the topic `openId` first when set.
QList<VelkTopic> velkHelpShown(const QList<VelkTopic>& topics, const QString& query,
                               const QString& openId = {});

// A topic's icon ("📘" when absent) and its list members ("steps", "flow", "tips") as texts.
QString velkTopicIcon(const VelkTopic& topic);
QStringList velkTopicList(const VelkTopic& topic, const QString& key);

// The answer to a question as the page shows it.
struct VelkAnswer {
    QString answer;
    QList<VelkTopic> sources;
};
// Reads an "ask" answer (texts through `rt`): no answer gives the offline line, 429 the rate-limit
// text, else the "answer" with every "**" removed and the source objects.
VelkAnswer velkAnswerOf(const std::optional<QJsonObject>& reply);
// Asks the help service (`lang` is the interface language code).
QCoro::Task<VelkAnswer> velkHelpAsk(QString question, QString lang);

// The message bar (through `rt`) refusing a ticket before it is sent, or the empty text when it may
// go.
QString velkTicketProblem(const QString& contact, const QString& message);
// The message bar (through `rt`) after a ticket was sent: thanks with the
// ticket number, the rate-limit text or "Could not send — please try again.".
QString velkTicketResult(const std::optional<QJsonObject>& reply);
// Sends a ticket (fields trimmed) and returns `velkTicketResult` of the answer.
QCoro::Task<QString> velkHelpTicket(QString name, QString contact, QString message);

}  // namespace tovio
