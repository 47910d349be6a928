#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>

#include "api/models.h"
#include "link/velk_tap_text_view.h"

class QPainter;

namespace tovio {

// The colour of a user's name: one of six, picked from the username, the same everywhere.
QColor nameColour(const QString& username);

// Delivery ticks: a clock while pending, one check when sent, two when delivered, two in cyan
// with a soft glow when read. `size` is the height of the mark.
struct Ticks {
    static qreal width(Tick tick, qreal size);
    static void paint(QPainter& painter, QPointF topLeft, Tick tick, qreal size);
};

// What one bubble draws, besides the message itself.
struct BubbleInput {
    bool mine = false;
    bool group = false;  // sender names are drawn
    QString senderName;
    Tick tick = Tick::sent;
    bool highlighted = false;
    bool dark = true;     // theme brightness
    bool secret = false;  // files of a secret chat are opened on this device
};

// One message drawn as a bubble: own or other, deleted, unreadable, forwarded, quoted, edited,
// starred, with reactions, ticks, a pending upload, a picture, video, voice note or document.
// Laid out once for a row width; painting and hit-testing then only read the result, so a
// list can keep the bubbles of its visible rows and paint them without allocating.
class MessageBubble {
  public:
    enum class Part { none, body, quote, media, document, reactions, link, text };
    struct Hit {
        Part part = Part::none;
        QString link;      // for Part::link
        int position = 0;  // text position for Part::text and Part::link
    };

    // Largest width of a bubble in a window of `windowWidth` logical pixels.
    static qreal maxWidth(int windowWidth);
    // The signature of everything a message's look depends on: a bubble laid out for one
    // signature stays right until the signature changes.
    static quint64 signature(const Message& message, const BubbleInput& input);

    // The height of the row setUp would lay out, worked out without laying out the bubble:
    // what long histories are measured with.
    // With `quick`, texts are estimated rather than laid out (see TapTextLayout::estimate).
    static int measure(const Message& message, const BubbleInput& input, int rowWidth,
                       int windowWidth, bool quick = false);

    // Lays the bubble out in a row `rowWidth` wide.
    void setUp(const Message& message, const BubbleInput& input, int rowWidth, int windowWidth);

    qint64 id() const { return id_; }
    quint64 laidOutSignature() const { return signature_; }
    int laidOutWidth() const { return rowWidth_; }
    int laidOutWindow() const { return windowWidth_; }
    // Height of the whole row (outer spacing included).
    int height() const { return height_; }
    const QRectF& frame() const { return frame_; }
    // Everything the bubble paints (frame, border and reactions chip), in row coordinates.
    QRect bounds() const;
    const QRectF& mediaRect() const { return media_; }
    const QString& mediaUrl() const { return mediaUrl_; }
    bool wantsPicture() const { return picture_; }
    // Where the image cache keeps this bubble's picture.
    const QString& pictureKey() const { return pictureKey_; }
    TapTextLayout& text() { return text_; }
    QPointF textOrigin() const { return textAt_; }
    // The text as shown (what "Copy" and selection take from).
    bool hasText() const { return hasText_; }
    // The notice of a deleted or unreadable message; empty otherwise.
    const QString& notice() const { return notice_; }
    // The reactions chip ("👍❤️ 2"); empty without reactions.
    const QString& chip() const { return chip_; }
    const QString& metaText() const { return meta_; }

    // Paints the row at `origin`. `picture` is the loaded image of an image message (none
    // while loading), `failed` when it could not be loaded.
    void paint(QPainter& painter, QPointF origin, const QImage* picture, bool failed,
               std::pair<int, int> selection = {0, 0}) const;
    // What lies under a point relative to the row's origin.
    Hit hitTest(QPointF point) const;

  private:
    qint64 id_ = 0;
    quint64 signature_ = 0;
    int rowWidth_ = 0;
    int windowWidth_ = 0;
    int height_ = 0;
    BubbleInput input_;

    // What is drawn, worked out by setUp.
    enum class Content { normal, locked, deleted } content_ = Content::normal;
    enum class Media {
        none,
        pendingName,
        sending,
        image,
        video,
        audio,
        document
    } mediaKind_ = Media::none;
    QString notice_;  // locked or deleted text
    QString name_;    // sender name line
    QString quoteTitle_;
    QString quoteText_;  // elided to two lines at setUp
    QColor quoteColour_;
    QString mediaLine_;  // file name, "Sending name", video label
    QString mediaSub_;   // document: "PDF · 2 KB"
    QString mediaUrl_;
    QString pictureKey_;
    QString meta_;  // "edited 10:42"
    QString chip_;  // reactions
    bool forwarded_ = false;
    bool starred_ = false;
    bool ticks_ = false;
    bool hasText_ = false;
    bool picture_ = false;
    qint64 duration_ = 0;

    QRectF frame_;
    QPainterPath framePath_;
    QRectF nameRect_;
    QRectF forwardRect_;
    QRectF quote_;
    QRectF media_;
    QPointF textAt_;
    QRectF metaRect_;
    QRectF chipRect_;
    QRectF noticeRect_;
    TapTextLayout text_;
};

}  // namespace tovio
