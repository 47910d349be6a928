// The message list without a server: bubbles are exactly as high as the rows they are measured
// for, the model reports the rows that changed, and the view keeps its place.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include "screens/bubble_delegate.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/bubble.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);  // 2026-01-01

Message text(qint64 id, const QString& body, const QString& sender = u"ravi"_s) {
    Message m;
    m.id = id;
    m.chatId = 1;
    m.sender = sender;
    m.kind = MessageKind::text;
    m.text = body;
    m.createdAt = kStart.addSecs(id * 60);
    return m;
}

// Bubbles of every kind, with texts that break in every way the line breaking knows.
QList<Message> bubbleCases() {
    QList<Message> cases;
    const QString texts[] = {
        u"Hi"_s,
        u"A long message that wraps over several lines in a narrow window, with a link "
        "https://example.com/a/very/long/path?and=query and more words after it."_s,
        u"Line one\nLine two\n\nLine four\n"_s,
        u"\n"_s,
        u"Averyveryverylongwordwithoutanyblankthatcannotfitonanylineofabubbleatall_"
        "andgoesonandon"_s,
        u"https://example.com/"_s + QString(120, u'x'),
        u"Trailing blanks     "_s,
        u"tab\there\tand\tthere"_s,
        u"Perfect 👋 see you at 8 🎉🎉🎉 👨‍👩‍👧 👍🏽"_s,
        u"नमस्ते, हम शनिवार को स्टेशन पर आठ बजे मिलेंगे। टिकट मेरे पास हैं।"_s,
        u"我们星期六早上八点在车站见面，我带票和路上吃的零食。"_s,
        u"مرحبا، سنلتقي في المحطة يوم السبت الساعة الثامنة"_s,
    };
    qint64 id = 1;
    for (const QString& body : texts) {
        cases << text(id++, body);
    }
    Message reply = text(id++, u"Answer"_s);
    reply.replyTo = Preview{1,
                            u"asha"_s,
                            MessageKind::text,
                            u"The quoted message is long enough to need two lines in the quote "
                            "box of a bubble"_s,
                            false,
                            std::nullopt};
    cases << reply;
    Message deleted = text(id++, u"gone"_s);
    deleted.deleted = true;
    cases << deleted;
    Message locked = text(id++, QString());
    locked.locked = true;
    cases << locked;
    Message reacted = text(id++, u"Nice"_s);
    reacted.forwarded = true;
    reacted.starred = true;
    reacted.edited = true;
    reacted.reactions = {Reaction{u"👍"_s, 1, false, {}}, Reaction{u"❤️"_s, 2, false, {}}};
    cases << reacted;
    for (MessageKind kind :
         {MessageKind::image, MessageKind::video, MessageKind::audio, MessageKind::document}) {
        Message media = text(id++, u"caption under the media"_s);
        media.kind = kind;
        media.mediaUrl = u"/media/1"_s;
        media.mediaName = u"a file with a rather long name for its box.pdf"_s;
        cases << media;
    }
    Message sending = text(id++, QString());
    sending.kind = MessageKind::document;
    sending.pending = true;
    sending.localPath = u"/tmp/a.pdf"_s;
    sending.mediaName = u"a file with a name far too long for the width of a narrow bubble.pdf"_s;
    cases << sending;
    return cases;
}

// The row a bubble is measured for holds everything it paints, its text is drawn on the very
// lines it was measured with, and those lines stay inside the frame.
TEST(MessageBubbleGeometry, MeasuredRowHoldsWhatIsPainted) {
    for (const Message& m : bubbleCases()) {
        for (const bool mine : {false, true}) {
            for (const int width : {240, 380, 900}) {
                const std::string what = "message " + std::to_string(m.id) + " width " +
                                         std::to_string(width) + (mine ? " mine" : " other");
                BubbleInput in;
                in.mine = mine;
                in.group = true;
                in.senderName = u"Ravi Kumar"_s;
                in.tick = Tick::read;
                MessageBubble bubble;
                bubble.setUp(m, in, width, width);
                ASSERT_EQ(MessageBubble::measure(m, in, width, width), bubble.height()) << what;
                EXPECT_LE(bubble.bounds().bottom(), bubble.height()) << what;
                if (bubble.mediaRect().isEmpty()) {  // media boxes have sizes of their own
                    EXPECT_LE(bubble.frame().right(), width) << what;
                }

                if (bubble.hasText()) {
                    const BubbleText& t = bubble.text();
                    const qreal inner = bubble.frame().width() - 2 * metrics::kBubblePadX;
                    // Shaped lines may differ from their summed advances by a little
                    // (kerning, emoji sequences), never by more than half the frame's padding.
                    for (int i = 0; i < int(t.lines().size()); ++i) {
                        EXPECT_LE(t.drawnWidth(i), inner + metrics::kBubblePadX / 2)
                            << what << " line " << i;
                    }
                    EXPECT_LE(
                        bubble.textOrigin().y() + t.size().height(),
                        bubble.frame().bottom() - metrics::kBubblePadY - metrics::kBubbleMetaHeight)
                        << what;
                }

                // Nothing is painted below the row.
                QImage picture(width, bubble.height() + 40, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                {
                    QPainter p(&picture);
                    bubble.paint(p, QPointF(0, 0), nullptr, false);
                }
                for (int y = bubble.height(); y < picture.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                    for (int x = 0; x < width; ++x) {
                        ASSERT_EQ(qAlpha(line[x]), 0) << what << " painted at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Texts are broken at blanks, at line feeds and, for a word longer than a line, anywhere; every
// line is one step high.
TEST(MessageBubbleGeometry, TextBreaksWhereItShould) {
    QFont font;
    font.setPixelSize(15);
    const qreal step = BubbleText::lineStep(font);
    struct Case {
        QString text;
        qreal width;
        int lines;
    };
    const Case cases[] = {
        {u"one"_s, 300, 1},
        {u"one\ntwo"_s, 300, 2},
        {u"one\n"_s, 300, 2},
        {u"one\n\nthree"_s, 300, 3},
        {u"one two three four five six seven eight nine ten"_s, 60, -1},
        {QString(200, u'm'), 100, -1},
    };
    for (const Case& c : cases) {
        BubbleText t;
        t.setText(c.text, font);
        const QSizeF size = t.layOut(c.width);
        if (c.lines > 0) {
            EXPECT_EQ(int(t.lines().size()), c.lines) << c.text.toStdString();
        } else {
            EXPECT_GT(t.lines().size(), 2u) << c.text.toStdString();
        }
        EXPECT_EQ(size.height(), std::ceil(qreal(t.lines().size()) * step));
        EXPECT_LE(size.width(), c.width);
        int at = 0;
        for (const BubbleText::Line& line : t.lines()) {
            EXPECT_EQ(line.start, at) << c.text.toStdString();
            EXPECT_LE(line.width, c.width) << c.text.toStdString();
            at += line.length;
        }
        EXPECT_EQ(at, c.text.size());
    }
}

QList<Message> history(qint64 firstId, int count) {
    QList<Message> list;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        // About 40 a day, so pages start and end in the middle of days.
        Message m = text(id,
                         i % 3 ? u"Short one"_s
                               : u"A longer message that takes a few lines in the list, "
                                 "to give rows different heights."_s,
                         i % 2 ? u"asha"_s : u"ravi"_s);
        m.createdAt = kStart.addSecs(id * 36 * 60);
        list << m;
    }
    return list;
}

// A model, delegate and view over a list of messages, as the chat screen sets them up.
struct ListFixture {
    ListFixture() : delegate(&model), view(&model, &delegate) {
        model.setSource([this] { return &messages; });
        delegate.setInputs([](const Message& m) {
            BubbleInput in;
            in.mine = m.sender == u"asha"_s;
            return in;
        });
        view.resize(420, 600);
        view.show();
    }
    MessageListModel::Change show(QList<Message> now) {
        messages = std::move(now);
        const auto change = model.setRows(buildMessageRows(
            messages, QString(), [](const QString& u) { return u; }, kStart.addYears(1)));
        view.doItemsLayout();
        return change;
    }
    int rowOf(qint64 id) const { return model.rowOf(id); }

    QList<Message> messages;
    MessageListModel model;
    BubbleDelegate delegate;
    MessageListView view;
};

// What the model reports for each kind of change: never a reset once rows are shown.
TEST(MessageListModel, ReportsTheRowsThatChanged) {
    struct Case {
        const char* name;
        std::function<QList<Message>(QList<Message>)> change;
        int inserted;  // rows
        int removed;
        int restyled;  // rows reported with the look role
    };
    const Case cases[] = {
        {"one new message at the bottom",
         [](QList<Message> l) {
             l << text(300, u"new"_s);
             l.last().createdAt = l[l.size() - 2].createdAt->addSecs(60);
             return l;
         },
         1, 0, 0},
        {"a new message on a new day",
         [](QList<Message> l) {
             l << text(300, u"new"_s);
             l.last().createdAt = l[l.size() - 2].createdAt->addDays(3);
             return l;
         },
         2, 0, 0},
        // The day line above the first message goes when the page ends on that same day.
        {"an older page at the top", [](QList<Message> l) { return history(50, 50) + l; }, -1, 1,
         0},
        {"an edit in the middle",
         [](QList<Message> l) {
             l[40].text = u"edited to something else"_s;
             l[40].edited = true;
             return l;
         },
         0, 0, 1},
        {"a message gone from the middle",
         [](QList<Message> l) {
             l.removeAt(40);
             return l;
         },
         0, 1, 0},
        {"nothing", [](QList<Message> l) { return l; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ListFixture list;
        list.show(history(100, 120));
        QSignalSpy resets(&list.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&list.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&list.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&list.model, &QAbstractItemModel::dataChanged);
        const int before = list.model.rowCount();
        list.show(c.change(list.messages));
        const int after = list.model.rowCount();
        EXPECT_EQ(resets.count(), 0) << c.name;
        int inserted = 0;
        for (const auto& args : inserts) {
            inserted += args[2].toInt() - args[1].toInt() + 1;
        }
        int removed = 0;
        for (const auto& args : removes) {
            removed += args[2].toInt() - args[1].toInt() + 1;
        }
        int restyled = 0;
        for (const auto& args : changes) {
            if (args[2].value<QList<int>>().contains(MessageListModel::LookRole)) {
                restyled += args[1].toModelIndex().row() - args[0].toModelIndex().row() + 1;
            }
        }
        EXPECT_EQ(inserted - removed, after - before) << c.name;
        if (c.inserted >= 0) {
            EXPECT_EQ(inserted, c.inserted) << c.name;
        } else {
            EXPECT_GT(inserted, 0) << c.name;
            EXPECT_EQ(inserts.count(), 1) << c.name;
        }
        EXPECT_EQ(removed, c.removed) << c.name;
        EXPECT_EQ(restyled, c.restyled) << c.name;
        // The rows shown are the rows made from the messages, each finding its message.
        const auto rows = buildMessageRows(
            list.messages, QString(), [](const QString& u) { return u; }, kStart.addYears(1));
        ASSERT_EQ(list.model.rowCount(), rows.size()) << c.name;
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(list.model.row(i).id, rows[i].id) << c.name << " row " << i;
            EXPECT_EQ(list.model.row(i).text, rows[i].text) << c.name << " row " << i;
            if (rows[i].kind == MessageRow::Kind::bubble) {
                const Message* m = list.model.message(i);
                ASSERT_TRUE(m) << c.name << " row " << i;
                EXPECT_EQ(m->id, rows[i].id);
            }
        }
        // And the view's rows are where a full layout puts them.
        const int layouts = list.view.layouts();
        std::vector<QRect> rects;
        for (int i = 0; i < list.model.rowCount(); ++i) {
            rects.push_back(list.view.visualRect(list.model.index(i)));
        }
        list.view.relayoutKeepingBottom();
        EXPECT_EQ(list.view.layouts(), layouts + 1);
        for (int i = 0; i < list.model.rowCount(); ++i) {
            EXPECT_EQ(list.view.visualRect(list.model.index(i)).height(), rects[size_t(i)].height())
                << c.name << " row " << i;
        }
    }
}

// Kept rows find their messages when the store's list moved under them: a message before them
// dropped (it expired) while a new one arrived.
TEST(MessageListModel, KeptRowsFollowTheStoresList) {
    ListFixture list;
    QList<Message> messages = history(100, 30);
    messages[0].expiresAt = kStart.addYears(2);
    list.show(messages);
    messages.removeAt(0);
    messages << text(500, u"new"_s);
    messages.last().createdAt = messages[messages.size() - 2].createdAt->addSecs(60);
    list.show(messages);
    for (int i = 0; i < list.model.rowCount(); ++i) {
        if (list.model.row(i).kind == MessageRow::Kind::bubble) {
            const Message* m = list.model.message(i);
            ASSERT_TRUE(m) << "row " << i;
            EXPECT_EQ(m->id, list.model.row(i).id);
        }
    }
}

// The view keeps its place without laying every row out again: an older page above leaves the
// rows in view where they are, a new message at the bottom is followed only when the bottom is
// in view.
TEST(MessageListView, KeepsItsPlaceWhenRowsCome) {
    ListFixture list;
    list.show(history(200, 200));
    auto* bar = list.view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2000);
    const int layouts = list.view.layouts();

    // Scrolled into the middle: an older page arrives.
    bar->setValue(bar->maximum() / 2);
    const QModelIndex first = list.view.indexAt(QPoint(10, 0));
    ASSERT_TRUE(first.isValid());
    const qint64 id = list.model.row(first.row()).id;
    const int top = list.view.visualRect(first).top();
    list.show(history(100, 100) + list.messages);
    const QModelIndex again = list.view.indexAt(QPoint(10, 0));
    EXPECT_EQ(list.model.row(again.row()).id, id);
    EXPECT_EQ(list.view.visualRect(again).top(), top);

    // Still in the middle: a new message at the bottom moves nothing.
    list.show(list.messages + QList<Message>{text(1000, u"new"_s)});
    EXPECT_EQ(list.model.row(list.view.indexAt(QPoint(10, 0)).row()).id, id);
    EXPECT_EQ(list.view.visualRect(list.view.indexAt(QPoint(10, 0))).top(), top);

    // At the bottom: the next one is followed.
    list.view.setFromBottom(0);
    list.show(list.messages + QList<Message>{text(1001, u"newer"_s)});
    EXPECT_EQ(list.view.fromBottom(), 0);
    const QModelIndex last = list.view.indexAt(QPoint(10, list.view.viewport()->height() - 1));
    EXPECT_EQ(last.row(), list.model.rowCount() - 1);

    EXPECT_EQ(list.view.layouts(), layouts);
}

// A theme switch restyles bubbles already painted and kept.
TEST(MessageListView, ThemeSwitchRepaintsBubbles) {
    applyTheme(ThemeMode::dark);
    ListFixture list;
    list.show({text(1, u"Hello there, a bubble from someone else"_s)});
    const int row = list.rowOf(1);
    MessageBubble* b = list.delegate.bubble(row, list.delegate.rowWidth());
    ASSERT_TRUE(b);
    const QPoint inside = b->frame().center().toPoint() + QPoint(0, int(b->frame().height()) / 3);
    const QRect rect(0, 0, list.delegate.rowWidth(), list.delegate.rowHeight(row));
    const auto fillAt = [&] {
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        list.delegate.paintRow(p, rect, row);
        p.end();
        return image.pixelColor(inside);
    };
    EXPECT_EQ(fillAt().rgb(), currentTheme().otherBubble.rgb());
    applyTheme(ThemeMode::light);
    EXPECT_EQ(fillAt().rgb(), currentTheme().otherBubble.rgb());
    applyTheme(ThemeMode::dark);
}

}  // namespace
}  // namespace tovio
