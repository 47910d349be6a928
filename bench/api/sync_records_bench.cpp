// Cost of turning a sync answer into records, next to the cost of parsing its JSON text.

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "api/models.h"

namespace {

// A sync answer with `count` messages of every kind, as the server sends them.
QByteArray syncAnswer(int count) {
    // Each message varies with its index: every 7th is an image with its media fields filled (the
    // rest carry empty ones), every 11th is edited, every 5th has one reaction and every 4th gets
    // a reply_to object, so one answer exercises all these shapes.
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        // Worked example: i = 28 gives cid 13 (10 + 28 % 25), kind image with media_url
        // /media/28.jpg, a reply_to, no reaction, and a created_at time part of 10:00:28.123456,
        // where the minute is i / 60 % 60 and the second is i % 60, each padded to two digits.
        QJsonObject message{
            {"id", 100000 + i},
            {"cid", 10 + i % 25},
            {"sender", i % 2 ? "ann.sharma" : "bob_k"},
            {"kind", i % 7 == 0 ? "image" : "text"},
            {"text", QString("Message number %1 with a few words of ordinary chat text").arg(i)},
            {"media_url", i % 7 == 0 ? QString("/media/%1.jpg").arg(i) : QString()},
            {"media_name", i % 7 == 0 ? "photo.jpg" : ""},
            {"media_size", i % 7 == 0 ? 123456 : 0},
            {"duration", 0},
            {"forwarded", false},
            {"deleted", false},
            {"edited", i % 11 == 0},
            {"starred", false},
            {"created_at", QString("2024-03-05T10:%1:%2.123456")
                               .arg(i / 60 % 60, 2, 10, QChar('0'))
                               .arg(i % 60, 2, 10, QChar('0'))},
            {"rev", 1},
            {"expires_at", QJsonValue::Null},
            {"reactions", i % 5 == 0 ? QJsonArray{QJsonObject{{"emoji", "👍"},
                                                              {"count", 2},
                                                              {"mine", true},
                                                              {"by", QJsonArray{"ann", "bob"}}}}
                                     : QJsonArray{}},
        };
        // The quoted message's time has a +05:30 offset instead of the fractional seconds the
        // messages use, so both time forms go through the conversion.
        if (i % 4 == 0) {
            message.insert("reply_to", QJsonObject{{"id", 100000 + i - 1},
                                                   {"sender", "bob_k"},
                                                   {"kind", "text"},
                                                   {"text", "the message replied to"},
                                                   {"deleted", false},
                                                   {"created_at", "2024-03-05T09:00:00+05:30"}});
        }
        messages.append(message);
    }
    QJsonArray chats;
    // Chat ids run from 10 to 34, the same range as the messages' cid values (10 + i % 25), so
    // every message names a chat in this list; every third chat, starting at index 0, is a group.
    for (int i = 0; i < 25; ++i) {
        chats.append(QJsonObject{{"id", 10 + i},
                                 {"kind", i % 3 ? "direct" : "group"},
                                 {"title", QString("Chat %1").arg(i)},
                                 {"other", "ann.sharma"},
                                 {"unread", i},
                                 {"last_at", "2024-03-05T10:20:30Z"},
                                 {"receipts", QJsonObject{{"delivered", 100990}, {"read", 100980}}},
                                 {"typing", QJsonArray{}}});
    }
    const QJsonObject answer{{"cursor", 987654},
                             {"messages", messages},
                             {"chats", chats},
                             {"left", QJsonArray{}},
                             {"typing", QJsonObject{{"12", QJsonArray{"ann"}}}},
                             {"calls", QJsonArray{}}};
    // Compact output has no indentation, so the byte count reported by the parse benchmark is the
    // size of the minimal text.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

const QByteArray& answerText() {
    // A function-local static builds this on the first call only, so making the 1,000-message
    // answer never falls inside a timed loop, and all three benchmarks read the same bytes.
    static const QByteArray text = syncAnswer(1000);
    return text;
}

// Parsing the JSON text alone.
void BM_ParseJson(benchmark::State& state) {
    const QByteArray& text = answerText();
    for (auto _ : state) {
        QJsonObject object = QJsonDocument::fromJson(text).object();
        benchmark::DoNotOptimize(object);
    }
    // This is the total number of bytes parsed over all iterations, from which the library reports
    // a throughput beside the time.
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Turning the parsed answer into records: the extra cost on top of parsing.
void BM_ToRecords(benchmark::State& state) {
    // The text is parsed once before the loop, so the timed work is only the conversion into
    // records.
    const QJsonObject object = QJsonDocument::fromJson(answerText()).object();
    for (auto _ : state) {
        tovio::SyncResult result = tovio::SyncResult::fromJson(object);
        benchmark::DoNotOptimize(result);
    }
}

// Both, as the sync loop does it.
void BM_ParseAndRecords(benchmark::State& state) {
    const QByteArray& text = answerText();
    for (auto _ : state) {
        tovio::SyncResult result =
            tovio::SyncResult::fromJson(QJsonDocument::fromJson(text).object());
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_ParseJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
