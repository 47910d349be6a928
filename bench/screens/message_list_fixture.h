#pragma once

// What the message list benchmarks share: a made-up history and a list view over it.
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPainter>

#include "api/models.h"
#include "screens/bubble_delegate.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "widgets/bubble.h"

namespace tovio::bench {

// `count` text messages a minute apart, two people writing, a reaction now and then.
inline QList<Message> history(int count) {
    static const QString texts[] = {
        QStringLiteral("Hi! Are we still on for Saturday?"),
        QStringLiteral("Yes! Meet at the station at 8. I'll bring the tickets and some snacks "
                       "for the way, see https://example.com/trip for the plan."),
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
        if (i % 17 == 0) {
            m.reactions.append(Reaction{QStringLiteral("👍"), 2, false, {}});
        }
        list.append(std::move(m));
    }
    return list;
}

// A list view over a history, as the chat screen sets it up.
struct ListUnderTest {
    explicit ListUnderTest(const QList<Message>* messages)
        : delegate(&model), view(&model, &delegate) {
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
    }
    void load(const QList<Message>& messages) {
        model.setRows(buildMessageRows(
            messages, QString(), [](const QString& u) { return u; },
            QDateTime::currentDateTimeUtc()));
        view.doItemsLayout();
        view.setFromBottom(0);
    }
    // The whole viewport, as the window system asks for it.
    void paint(QImage& frame) {
        QPainter painter(&frame);
        view.viewport()->render(&painter);
    }
    // The rows alone.
    void paintRows(QImage& frame) {
        QPainter painter(&frame);
        view.paintRows(painter, view.viewport()->rect());
    }

    MessageListModel model;
    BubbleDelegate delegate;
    MessageListView view;
};

}  // namespace tovio::bench
