// The pieces of the conversation screen that decide what is shown, without a server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "link/velk_tap_text_view.h"
#include "screens/input_bar.h"
#include "screens/message_actions.h"
#include "screens/message_list_model.h"
#include "utils/ist.h"
#include "widgets/bubble.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

// Builds a text message in chat 1, created now and from the other user unless a sender is given;
// each case then changes only the fields it tests.
Message text(qint64 id, const QString& body, const QString& sender = u"ravi"_s) {
    Message m;
    m.id = id;
    m.chatId = 1;
    m.sender = sender;
    m.kind = MessageKind::text;
    m.text = body;
    m.createdAt = QDateTime::currentDateTimeUtc();
    return m;
}

// A reaction with the given emoji and count and a single reacting user.
Reaction reaction(const QString& emoji, qint64 count) {
    return Reaction{emoji, count, false, {u"ravi"_s}};
}

// Every kind and state of bubble: the quick measure the list uses must agree with the layout
// that is painted, or rows overlap.
TEST(MessageBubble, MeasureAgreesWithLayout) {
    // Covers short, wrapping and multi-line text, a reply, a deleted message, a locked one, a
    // forwarded one with reactions, each media kind and a pending local document. Each case runs
    // in both directions at a narrow and a wide width.
    QList<Message> cases;
    cases << text(1, u"Hi"_s);
    cases << text(2,
                  u"A long message that wraps over several lines in a narrow window, with "
                  "a link https://example.com/a/very/long/path?and=query and more words."_s);
    cases << text(3, u"Line one\nLine two\n\nLine four"_s);
    Message reply = text(4, u"Answer"_s);
    reply.replyTo = Preview{1,
                            u"asha"_s,
                            MessageKind::text,
                            u"The quoted message is long enough to need two lines in the quote "
                            "box of a bubble"_s,
                            false,
                            std::nullopt};
    cases << reply;
    Message deleted = text(5, u"gone"_s);
    deleted.deleted = true;
    cases << deleted;
    Message locked = text(6, u""_s);
    locked.locked = true;
    cases << locked;
    Message reacted = text(7, u"Nice"_s);
    reacted.forwarded = true;
    reacted.reactions = {reaction(u"👍"_s, 1), reaction(u"❤️"_s, 1)};
    cases << reacted;
    for (const MessageKind kind :
         {MessageKind::image, MessageKind::video, MessageKind::audio, MessageKind::document}) {
        Message media = text(8, u"caption"_s);
        media.kind = kind;
        media.mediaUrl = u"/media/1"_s;
        media.mediaName = u"file.pdf"_s;
        cases << media;
    }
    // A pending document with only a local path; its state must measure the same height as it
    // paints.
    Message sending = text(9, QString());
    sending.kind = MessageKind::document;
    sending.pending = true;
    sending.localPath = u"/tmp/a.pdf"_s;
    sending.mediaName = u"a.pdf"_s;
    cases << sending;

    for (const Message& m : cases) {
        for (const bool mine : {false, true}) {
            for (const int width : {380, 900}) {
                BubbleInput in;
                in.mine = mine;
                in.group = true;
                in.senderName = u"Ravi Kumar"_s;
                MessageBubble bubble;
                // measure gets the same message, input and widths as setUp, so any difference in
                // height comes from the two code paths alone.
                bubble.setUp(m, in, width, width);
                EXPECT_EQ(MessageBubble::measure(m, in, width, width), bubble.height())
                    << "message " << m.id << " kind " << kindText(m.kind).toStdString() << " width "
                    << width << " mine " << mine;
            }
        }
    }
}

TEST(MessageBubble, ShowsStatesAsTheyMean) {
    struct Case {
        const char* name;
        Message message;
        bool mine;
        QString notice;
        QString chip;
    };
    Message deleted = text(1, u"x"_s);
    deleted.deleted = true;
    deleted.edited = true;
    Message locked = text(2, u"x"_s);
    locked.locked = true;
    Message one = text(3, u"x"_s);
    one.reactions = {reaction(u"👍"_s, 1)};
    Message two = text(4, u"x"_s);
    two.reactions = {reaction(u"👍"_s, 1), reaction(u"😂"_s, 1)};
    // Deleted takes precedence over edited, and the notice wording depends on whether the message
    // is one's own. A single reaction shows its emoji alone; two different emoji show both with
    // their total, 1 + 1 = 2.
    const Case cases[] = {
        {"own deleted", deleted, true, u"You deleted this message"_s, {}},
        {"other deleted", deleted, false, u"This message was deleted"_s, {}},
        {"unreadable", locked, false, u"This message can't be read on this device."_s, {}},
        {"one reaction", one, false, {}, u"👍"_s},
        {"two reactions", two, true, {}, u"👍😂 2"_s},
    };
    for (const Case& c : cases) {
        BubbleInput in;
        in.mine = c.mine;
        MessageBubble bubble;
        bubble.setUp(c.message, in, 800, 800);
        EXPECT_EQ(bubble.notice(), c.notice) << c.name;
        EXPECT_EQ(bubble.chip(), c.chip) << c.name;
    }
    // A deleted message shows neither "edited" nor ticks in its meta row.
    BubbleInput own;
    own.mine = true;
    MessageBubble bubble;
    bubble.setUp(deleted, own, 800, 800);
    EXPECT_FALSE(bubble.metaText().contains(u"edited"_s));
}

TEST(MessageBubble, WidthAndNameColourRules) {
    // Up to 700 pixels a bubble may take 78 percent of the width; from 701 it takes half, so the
    // limit drops from 546 to 350.5 across that step.
    EXPECT_DOUBLE_EQ(MessageBubble::maxWidth(700), 700 * 0.78);
    EXPECT_DOUBLE_EQ(MessageBubble::maxWidth(701), 701 * 0.5);
    // The palette entry is the sum of the name's UTF-16 units modulo 6: one-letter names
    // "f" (102) to "e" (101) reach each of the six entries once, and they all differ.
    const QString byEntry[6] = {u"f"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    QSet<QRgb> seen;
    for (const QString& name : byEntry) {
        seen.insert(nameColour(name).rgba());
    }
    EXPECT_EQ(seen.size(), 6);
    EXPECT_EQ(nameColour(u"a"_s).rgba(), 0xFF3DD9FFu);
    // An empty name sums to 0, the same entry as "f", because 102 mod 6 is 0.
    EXPECT_EQ(nameColour(QString()).rgba(), 0xFF19F5A5u);
    EXPECT_EQ(nameColour(QString()), nameColour(byEntry[0]));
    struct Case {
        QString name;
        int entry;
    };
    // Each sum modulo 6 gives the entry: 434 leaves 2, 413 leaves 5, 522 leaves 0, 233 leaves 5
    // and 9436 leaves 4. Characters beyond ASCII are summed by their UTF-16 units in the same way.
    const Case cases[] = {
        {u"ravi"_s, 2},                  // 114 + 97 + 118 + 105 = 434
        {u"asha"_s, 5},                  // 97 + 115 + 104 + 97 = 413
        {u"meera"_s, 0},                 // 109 + 101 + 101 + 114 + 97 = 522
        {QString::fromUtf8("é"), 5},     // U+00E9: 233
        {QString::fromUtf8("मीरा"), 4},  // U+092E U+0940 U+0930 U+093E: 9436
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameColour(c.name), nameColour(byEntry[c.entry])) << c.name.toStdString();
    }
    EXPECT_NE(nameColour(u"ravi"_s), nameColour(u"asha"_s));
}

// A group sender's name and a quote of that sender take one colour, the user name's, whatever
// name is shown.
TEST(MessageBubble, SenderNameTakesTheUserNamesColour) {
    const QString shown = u"Ravi Kumar"_s;
    // The check below only means something if the shown name and the user name map to different
    // colours.
    ASSERT_NE(nameColour(shown), nameColour(u"ravi"_s));
    Message m;
    m.id = 1;
    m.sender = u"ravi"_s;
    m.text = u"hello"_s;
    m.createdAt = QDateTime::currentDateTimeUtc();
    BubbleInput in;
    in.group = true;
    in.senderName = shown;
    MessageBubble bubble;
    bubble.setUp(m, in, 600, 600);
    QImage image(600, bubble.height(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Paints onto a transparent image, so only pixels the bubble draws are opaque.
    bubble.paint(painter, QPointF(0, 0), nullptr, false);
    painter.end();
    // Counts opaque pixels within 12 of the colour on each channel, so blended text pixels close
    // to the colour still count.
    const auto pixelsNear = [&](const QColor& colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 12 &&
                    std::abs(c.green() - colour.green()) < 12 &&
                    std::abs(c.blue() - colour.blue()) < 12 && c.alpha() > 200) {
                    ++count;
                }
            }
        }
        return count;
    };
    // Some pixels carry the user name's colour and none carry the shown name's.
    EXPECT_GT(pixelsNear(nameColour(u"ravi"_s)), 0);
    EXPECT_EQ(pixelsNear(nameColour(shown)), 0);
}

TEST(MessageActions, TilesFollowOwnershipAgeAndSecrecy) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Joins the names of the offered tiles in order, so each expectation fixes both which tiles
    // appear and their order.
    const auto values = [&](const Message& m, bool mine, bool secret,
                            ActionOffers offers = {true, true}) {
        QStringList list;
        for (const auto& tile : actionTiles(m, mine, secret, now, offers)) {
            list << actionValue(tile.action);
        }
        return list.join(u' ');
    };
    Message own = text(1, u"hello"_s, u"asha"_s);
    // One second inside the edit window, edit is offered; at exactly kEditWindowSecs it is not, so
    // the window excludes its end.
    own.createdAt = now.addSecs(-(kEditWindowSecs - 1));
    EXPECT_EQ(values(own, true, false),
              u"reply copy share forward star edit info external delete"_s);
    // Sharing and forwarding are offered only when the app around the chat has them.
    EXPECT_EQ(values(own, true, false, {}), u"reply copy star edit info external delete"_s);
    EXPECT_EQ(values(own, true, false, {false, true}),
              u"reply copy forward star edit info external delete"_s);
    own.createdAt = now.addSecs(-kEditWindowSecs);
    EXPECT_EQ(values(own, true, false), u"reply copy share forward star info external delete"_s);
    // For another user's message in a secret chat, forward, star, edit, info and external are gone
    // and report appears.
    EXPECT_EQ(values(text(2, u"hi"_s), false, true), u"reply copy share report delete"_s);
    Message photo = text(3, QString());
    photo.kind = MessageKind::image;
    photo.mediaUrl = u"/m/1"_s;
    // An image with no text offers no copy.
    EXPECT_EQ(values(photo, true, false), u"reply share forward star info external delete"_s);
    Message gone = text(4, u"x"_s);
    gone.deleted = true;
    // A deleted message offers only delete.
    EXPECT_EQ(values(gone, false, false), u"delete"_s);
    Message unreadable = text(5, u"x"_s, u"asha"_s);
    unreadable.locked = true;
    // A locked message cannot be edited, even when it is one's own.
    EXPECT_FALSE(isEditable(unreadable, true, now));

    Message old = text(6, u"x"_s, u"asha"_s);
    // Deleting for everyone has its own window with the same rule: allowed one second before
    // kDeleteWindowSecs, refused at it, and never allowed for another user's message.
    old.createdAt = now.addSecs(-(kDeleteWindowSecs - 1));
    EXPECT_TRUE(canDeleteForEveryone(old, true, now));
    old.createdAt = now.addSecs(-kDeleteWindowSecs);
    EXPECT_FALSE(canDeleteForEveryone(old, true, now));
    EXPECT_FALSE(canDeleteForEveryone(text(7, u"x"_s), false, now));
}

TEST(MessageActions, ActionTextsReadBackToTheSameAction) {
    // Every action name must parse and print back unchanged.
    for (const char* text : {"reply", "copy", "share", "forward", "star", "edit", "info",
                             "external", "report", "delete", "goto"}) {
        const auto chosen = parseAction(QString::fromLatin1(text));
        ASSERT_TRUE(chosen) << text;
        EXPECT_EQ(actionValue(chosen->action), QString::fromLatin1(text));
    }
    // React carries its emoji after "react:" in both directions.
    const auto react = parseAction(u"react:👍"_s);
    ASSERT_TRUE(react);
    EXPECT_EQ(react->action, MessageAction::react);
    EXPECT_EQ(react->emoji, u"👍"_s);
    EXPECT_EQ(actionValue(MessageAction::react, u"🙏"_s), u"react:🙏"_s);
    // Parsing is exact: an empty string, a different case, a missing emoji or a trailing space all
    // fail.
    for (const QString& unknown : {QString(), u"Reply"_s, u"react"_s, u"delete "_s}) {
        EXPECT_FALSE(parseAction(unknown)) << unknown.toStdString();
    }
}

TEST(MessageRows, DayLinesSystemLinesAndExpiry) {
    // Pins the clock so the day labels are stable; an empty QDateTime clears the pin at the end.
    pinCurrentTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    const QDateTime now = currentTime();
    QList<Message> list;
    Message a = text(1, u"yesterday"_s);
    // Message 1 is a day earlier, while messages 2, 3 and 6 fall on the pinned day, so there is
    // one day line for each day.
    a.createdAt = now.addDays(-1);
    Message system = text(2, u"{\"event\":\"created\",\"by\":\"asha\",\"title\":\"Trip\"}"_s);
    system.kind = MessageKind::system;
    system.createdAt = now.addSecs(-60);
    Message b = text(3, u"today"_s);
    b.createdAt = now.addSecs(-30);
    Message expired = text(4, u"gone"_s);
    // A message that expired a second ago is dropped. A deleted message with a future expiry is
    // dropped too, while the deleted message without an expiry stays.
    expired.expiresAt = now.addSecs(-1);
    Message deletedTimed = text(5, u"gone too"_s);
    deletedTimed.deleted = true;
    deletedTimed.expiresAt = now.addSecs(600);
    Message deleted = text(6, u"still shown"_s);
    deleted.deleted = true;
    deleted.createdAt = now;
    Message undated = text(7, u"no time"_s);
    // Message 7 has no time, so it gets no day line and follows under the previous one.
    undated.createdAt.reset();
    list << a << system << b << expired << deletedTimed << deleted << undated;

    const auto rows = buildMessageRows(
        list, u"notice"_s, [](const QString& u) { return u; }, now);
    QStringList shape;
    for (const MessageRow& r : rows) {
        switch (r.kind) {
            case MessageRow::Kind::top:
                shape << u"top"_s;
                break;
            case MessageRow::Kind::day:
                shape << u"day:"_s + r.text;
                break;
            case MessageRow::Kind::system:
                shape << u"system"_s;
                break;
            case MessageRow::Kind::unread:
                shape << u"unread"_s;
                break;
            case MessageRow::Kind::bubble:
                shape << QString::number(r.id);
                break;
        }
    }
    // A top row comes first and each day label comes before its messages. The system message
    // becomes a system row, and no unread row appears.
    EXPECT_EQ(shape.join(u' ').toStdString(), "top day:Yesterday 1 day:Today system 3 6 7");
    pinCurrentTime(QDateTime());
}

TEST(InputBar, EnterBreaksTheLineAndCtrlEnterSends) {
    InputBar bar;
    bar.show();
    QSignalSpy sends(&bar, &InputBar::sendPressed);
    QSignalSpy records(&bar, &InputBar::recordPressed);
    auto* field = bar.field();
    EXPECT_EQ(bar.mainButton()->toolTip(), u"Record voice note"_s);
    // With only blanks in the field, Ctrl+Enter sends nothing and the main button records instead.
    field->setText(u"   "_s);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends.count(), 0);
    bar.mainButton()->click();
    EXPECT_EQ(records.count(), 1);  // blanks only: the button records
    field->setText(u"two"_s);
    // Plain Enter inserts a newline instead of sending.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), u"two\n"_s);
    EXPECT_EQ(sends.count(), 0);
    // The send tip names the keyboard shortcut.
    EXPECT_EQ(bar.mainButton()->toolTip(),
              u"Send ("_s +
                  QKeySequence(Qt::CTRL | Qt::Key_Enter).toString(QKeySequence::NativeText) + u')');
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sends.count(), 1);
    // Text longer than kMaxChars is cut to kMaxChars.
    field->setText(QString(MessageField::kMaxChars + 10, u'x'));
    EXPECT_EQ(field->text().size(), MessageField::kMaxChars);
}

TEST(VelkTapText, TappingALinkOpensItAndPlainTextDoesNot) {
    // The text splits into three pieces: the word before the link, the link, and the trailing
    // text. The closing parenthesis and dot stay out of the URL.
    VelkTapText view(u"see https://example.com/a). ok"_s);
    QList<QUrl> opened;
    view.setOpener([&](const QUrl& url) { opened << url; });
    view.resize(400, 60);
    view.show();
    ASSERT_EQ(view.pieces().size(), 3);
    // The middle of the link, then the plain word at the start.
    const QFontMetrics metrics(view.font());
    const int linkX = metrics.horizontalAdvance(u"see https://exa"_s);
    // One click lands partway through the link and one near the left edge, both at mid-line
    // height.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(linkX, metrics.height() / 2 + 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(4, metrics.height() / 2 + 2));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(u"https://example.com/a"_s));
    // A scheme with nothing after it is not opened, so the call returns false.
    EXPECT_FALSE(openLinkPiece(u"https://"_s, [&](const QUrl& url) { opened << url; }));
}

}  // namespace
}  // namespace tovio
