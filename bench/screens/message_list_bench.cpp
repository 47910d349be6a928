// The message list: opening a long chat, painting a window of bubbles, scrolling a very long
// history (allocations per frame), the memory a long history costs, and a message arriving in
// a very long chat.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <ctime>

#include "message_list_fixture.h"
#include "support/allocation_counter.h"
#include "support/resident_memory.h"
#include "widgets/bubble.h"

namespace tovio {
namespace {

using bench::history;
using bench::ListUnderTest;
using bench::residentKb;

// From the page's arrival to the first painted window.
void BM_OpenChat2000(benchmark::State& state) {
    const QList<Message> messages = history(2000);
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ListUnderTest list(&messages);
        list.load(messages);
        list.paint(frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_OpenChat2000)->Unit(benchmark::kMillisecond);

// One full window of bubbles, already laid out.
void BM_PaintWindow(benchmark::State& state) {
    const QList<Message> messages = history(2000);
    ListUnderTest list(&messages);
    list.load(messages);
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    list.paint(frame);
    for (auto _ : state) {
        list.paint(frame);
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_PaintWindow)->Unit(benchmark::kMicrosecond);

// Scrolling through 100,000 messages: time and heap allocations per painted frame, and the
// resident memory the history and its list cost.
void BM_Scroll100k(benchmark::State& state) {
    const long before = residentKb();
    const QList<Message> messages = history(100000);
    const long withMessages = residentKb();
    ListUnderTest list(&messages);
    list.load(messages);
    const long withList = residentKb();
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    auto* bar = list.view.verticalScrollBar();
    // Warm up the region scrolled over.
    for (int v = bar->maximum(); v > bar->maximum() - 20000; v -= 90) {
        bar->setValue(v);
        list.paint(frame);
    }
    // Frames are painted the way a paint event paints them, on one painter; frames that bring
    // a new row into view also lay that row out once.
    QPainter painter(&frame);
    const QRect area = list.view.viewport()->rect();
    long long frames = 0;
    long long allocs = 0;
    long long steadyFrames = 0;
    long long steadyAllocs = 0;
    int value = bar->maximum();
    for (auto _ : state) {
        value -= 30;
        if (value < bar->maximum() - 20000) {
            value = bar->maximum();
        }
        bar->setValue(value);
        const int laidOut = list.delegate.laidOut();
        const long long start = tovio::bench::allocations.load();
        list.view.paintRows(painter, area);
        const long long spent = tovio::bench::allocations.load() - start;
        allocs += spent;
        ++frames;
        if (list.delegate.laidOut() == laidOut) {
            steadyAllocs += spent;
            ++steadyFrames;
        }
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["allocs_per_frame"] = double(allocs) / double(std::max(1LL, frames));
    state.counters["allocs_per_frame_no_new_row"] =
        double(steadyAllocs) / double(std::max(1LL, steadyFrames));
    state.counters["messages_MB"] = double(withMessages - before) / 1024.0;
    state.counters["list_MB"] = double(withList - withMessages) / 1024.0;
}
BENCHMARK(BM_Scroll100k)->Unit(benchmark::kMicrosecond)->Iterations(400);

// The processor time this thread has used: the work itself, also on a busy machine.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One new message arriving in an open chat of 100,000 messages, the newest end in view: the
// model's and the view's work, from the new rows to the view placed at the newest end (the
// rows themselves are built outside the timing), in processor time. `full_layouts` counts the times
// every row was laid out again (none wanted).
void BM_Append100k(benchmark::State& state) {
    QList<Message> messages = history(100000);
    ListUnderTest list(&messages);
    list.load(messages);
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    list.paint(frame);
    messages.reserve(messages.size() + 20000);
    const int layouts = list.view.layouts();
    for (auto _ : state) {
        Message m = messages.last();
        m.id += 1;
        m.createdAt = m.createdAt->addSecs(5);
        messages.append(std::move(m));
        const QList<MessageRow> rows = buildMessageRows(
            messages, QString(), [](const QString& u) { return u; },
            QDateTime::currentDateTimeUtc());
        const double start = threadSeconds();
        list.model.setRows(rows);
        list.view.doItemsLayout();
        list.view.setFromBottom(0);
        state.SetIterationTime(threadSeconds() - start);
    }
    state.counters["full_layouts"] = double(list.view.layouts() - layouts);
}
BENCHMARK(BM_Append100k)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
}  // namespace tovio
