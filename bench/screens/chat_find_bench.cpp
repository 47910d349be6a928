// Finding in a chat: painting a window of bubbles while a found text is marked in them, against
// the same window without marks, and finding the text in a long loaded history.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include "message_list_fixture.h"

namespace tovio {
namespace {

using bench::history;

// A window of bubbles laid out over the history, scrolled to the newest.
struct Window : bench::ListUnderTest {
    explicit Window(const QList<Message>* messages) : ListUnderTest(messages) { load(*messages); }
};

// One window of bubbles, laid out and painted once before; argument 1 marks "the" (several
// times in most bubbles).
void BM_PaintWindowMarked(benchmark::State& state) {
    const QList<Message> messages = history(2000);
    Window window(&messages);
    if (state.range(0)) {
        window.delegate.setFound(QStringLiteral("the"), messages.last().id);
    }
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    window.paintRows(frame);
    for (auto _ : state) {
        window.paintRows(frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PaintWindowMarked)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What typing a letter costs in a chat with many loaded messages: every message's text is
// searched, ignoring case.
void BM_FindInLoaded(benchmark::State& state) {
    const QList<Message> messages = history(int(state.range(0)));
    const QString query = QStringLiteral("LAKE");
    for (auto _ : state) {
        int found = 0;
        for (const Message& m : messages) {
            found += m.text.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindInLoaded)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovio
