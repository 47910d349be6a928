// Painting the chats list: one window of rows out of 5,000 chats, and what it allocates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "screens/chat_list_model.h"
#include "screens/chat_row_delegate.h"
#include "support/allocation_counter.h"
#include "ui/theme.h"

namespace tovio {
namespace {

// The chat count also bounds row indices, which wrap modulo this value.
constexpr int kChats = 5000;
constexpr QSize kWindow(400, 760);

// Flags vary with i. For example, i=0 is a pinned, muted, online group with 0 unread, and i=3 has
// 3 unread. Odd i are read up to their last message.
QList<ChatRow> rows() {
    QList<ChatRow> out;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kChats; ++i) {
        Chat chat;
        chat.id = i + 1;
        chat.kind = i % 7 == 0 ? ChatKind::group : ChatKind::direct;
        chat.title = QStringLiteral("Chat partner number %1").arg(i);
        chat.unread = i % 3 == 0 ? i % 120 : 0;
        chat.muted = i % 11 == 0;
        chat.pinned = i % 50 == 0;
        chat.online = i % 4 == 0;
        Preview last;
        last.id = 100 + i;
        last.sender = i % 2 ? QStringLiteral("asha") : QStringLiteral("ravi");
        last.kind = MessageKind::text;
        last.text =
            QStringLiteral("A message long enough to be cut at the end of the row, %1").arg(i);
        // Each chat's last message is 10 minutes older than the one before.
        last.createdAt = now.addSecs(-i * 600);
        chat.last = last;
        chat.readUpTo = i % 2 ? last.id : 0;
        out.append(chatRow(chat, {}, QStringLiteral("asha")));
    }
    return out;
}

// Paints the rows that fill one window, starting at `first`.
void paintWindow(const ChatRowDelegate& delegate, const ChatListModel& model, QPainter& p,
                 int first, const QFont& font) {
    // The extra row covers the partly visible row at the bottom of the window.
    const int count = kWindow.height() / ChatRowDelegate::kRowHeight + 1;
    for (int i = 0; i < count; ++i) {
        const int row = (first + i) % kChats;
        delegate.paintRow(
            p,
            QRect(0, i * ChatRowDelegate::kRowHeight, kWindow.width(), ChatRowDelegate::kRowHeight),
            model.row(row), false, font);
    }
}

void BM_PaintOneWindowOfRows(benchmark::State& state) {
    ChatListModel model;
    model.setRows(rows());
    ChatRowDelegate delegate;
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    const QFont font = QApplication::font();
    int first = 0;
    {
        // Every row once, so elisions and icons are made before measuring scrolling.
        QPainter p(&image);
        // Warm-up paints windows starting at every tenth row, before the allocation counter and
        // the timer start.
        for (int start = 0; start < kChats; start += 10) {
            paintWindow(delegate, model, p, start, font);
        }
    }
    // The allocation count is sampled after the warm-up, so it covers only the timed loop.
    const long long before = tovio::bench::allocations.load();
    long painted = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        paintWindow(delegate, model, p, first, font);
        // Each iteration moves the window three rows down, wrapping at the end of the list.
        first = (first + 3) % kChats;  // scrolling
        painted += kWindow.height() / ChatRowDelegate::kRowHeight + 1;
    }
    // `max` keeps the division valid when no rows were painted.
    state.counters["allocations_per_row"] =
        static_cast<double>(tovio::bench::allocations.load() - before) / std::max(1L, painted);
}
BENCHMARK(BM_PaintOneWindowOfRows)->Unit(benchmark::kMillisecond);

void BM_BuildRowsFromStore(benchmark::State& state) {
    for (auto _ : state) {
        // Times building all 5,000 rows through `chatRow`, with the result kept alive by
        // DoNotOptimize.
        benchmark::DoNotOptimize(rows());
    }
}
BENCHMARK(BM_BuildRowsFromStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovio
