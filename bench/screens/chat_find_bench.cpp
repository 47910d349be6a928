// Finding in a chat: painting a window of bubbles while a found text is marked in them, against
// the same window without marks, and finding the text in a long loaded history.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include "screens/bubble_delegate.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "widgets/bubble.h"

namespace tovio {
namespace {

QList<Message> history(int count) {
    static const QString texts[] = {
        QStringLiteral("Hi! Are we still on for Saturday?"),
        QStringLiteral("Yes! Meet at the station at 8. I'll bring the tickets and some snacks "
                       "for the way, and the map of the trail."),
        QStringLiteral("Perfect 👋"),
        QStringLiteral("Can you send the photos from last time? The ones from the lake were "
                       "great, and I want to print a few of them for the album."),
    };
    QList<Message> list;
    list.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-qint64(count) * 60);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = i + 1;
        m.chatId = 1;
        m.sender = i % 3 ? QStringLiteral("ravi") : QStringLiteral("asha");
        m.kind = MessageKind::text;
        m.text = texts[i % 4];
        m.createdAt = start.addSecs(qint64(i) * 60);
        list.append(std::move(m));
    }
    return list;
}

struct Window {
    explicit Window(const QList<Message>* messages) : delegate(&model), view(&model, &delegate) {
        model.setSource([messages] { return messages; });
        delegate.setInputs([](const Message& m) {
            BubbleInput in;
            in.mine = m.sender == QLatin1String("asha");
            in.tick = Tick::read;
            return in;
        });
        view.resize(900, 700);
        view.show();
        delegate.setWindowWidth(900);
        delegate.setRowWidth(view.viewport()->width());
        model.setRows(buildMessageRows(
            *messages, QString(), [](const QString& u) { return u; },
            QDateTime::currentDateTimeUtc()));
        view.doItemsLayout();
        view.setFromBottom(0);
    }
    void paint(QImage& frame) {
        QPainter painter(&frame);
        view.paintRows(painter, view.viewport()->rect());
    }

    MessageListModel model;
    BubbleDelegate delegate;
    MessageListView view;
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
    window.paint(frame);
    for (auto _ : state) {
        window.paint(frame);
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
