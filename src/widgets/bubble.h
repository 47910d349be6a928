#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>

#include "api/models.h"
#include "widgets/bubble_text.h"
#include "widgets/voice_note.h"

class QPainter;

namespace tovio {

// The colour of a user's name: one of the theme's six, picked from the username, the same
// everywhere.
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
    bool dark = true;     // theme brightness (painted pictures are kept per theme)
    bool secret = false;  // files of a secret chat are opened on this device
    VoicePlay voice;      // a voice note's player (idle until first played)
};

// One message drawn as a bubble: own or other, deleted, unreadable, forwarded, quoted, edited,
// starred, with reactions, ticks, a pending upload, a picture, video, voice note or document.
// Its geometry comes from one routine in two steps: `setContent` works out what does not depend
// on the width (texts, their words and advances, the kind of media), once per look of the
// message; `layOut` places everything for a row width, once per width. Measuring a row is that
// same routine, so a row is always as high as the bubble painted in it. Painting and
// hit-testing only read the result, so a list can keep the bubbles of its visible rows and
// paint them without allocating.
class MessageBubble {
  public:
    enum class Part { none, body, quote, media, document, reactions, link, text, voice };
    struct Hit {
        Part part = Part::none;
        QString link;  // for Part::link
        // Text position for Part::text and Part::link; for Part::voice -1 on the button, else
        // the point on the slider (0 … 1000).
        int position = 0;
    };

    // Largest width of a bubble in a window of `windowWidth` logical pixels.
    static qreal maxWidth(int windowWidth);
    // The signature of everything a message's look depends on: a bubble set up for one
    // signature stays right until the signature changes.
    static quint64 signature(const Message& message, const BubbleInput& input);

    // The height of the row `setUp` lays out (through the same routine, on a bubble kept for
    // measuring).
    static int measure(const Message& message, const BubbleInput& input, int rowWidth,
                       int windowWidth);

    // Takes what the bubble shows; nothing is worked out again for the same signature.
    void setContent(const Message& message, const BubbleInput& input);
    // Places the bubble in a row `rowWidth` wide (no-op when placed for these widths).
    void layOut(int rowWidth, int windowWidth);
    // Both: lays the bubble out for a message in a row `rowWidth` wide.
    void setUp(const Message& message, const BubbleInput& input, int rowWidth, int windowWidth) {
        setContent(message, input);
        layOut(rowWidth, windowWidth);
    }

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
    const QRectF& quoteRect() const { return quote_; }
    const QRectF& metaRect() const { return metaRect_; }
    const QRectF& chipRect() const { return chipRect_; }
    const QString& mediaUrl() const { return mediaUrl_; }
    bool wantsPicture() const { return picture_; }
    // Where the image cache keeps this bubble's picture.
    const QString& pictureKey() const { return pictureKey_; }
    const BubbleText& text() const { return text_; }
    QPointF textOrigin() const { return textAt_; }
    // The text as shown (what "Copy" and selection take from).
    bool hasText() const { return hasText_; }
    // The notice of a deleted or unreadable message; empty otherwise.
    const QString& notice() const { return notice_; }
    // The reactions chip ("👍❤️ 2"); empty without reactions.
    const QString& chip() const { return chip_; }
    const QString& metaText() const { return meta_; }

    // Paints the row at `origin`. `picture` is the loaded image of an image message (none
    // while loading), `failed` when it could not be loaded. Colours are read from the theme.
    void paint(QPainter& painter, QPointF origin, const QImage* picture, bool failed,
               std::pair<int, int> selection = {0, 0}) const;
    // What lies under a point relative to the row's origin.
    Hit hitTest(QPointF point) const;

  private:
    void take(const Message& message, const BubbleInput& input, quint64 signature);

    // What the bubble shows, set by setContent.
    qint64 id_ = 0;
    quint64 signature_ = 0;
    BubbleInput input_;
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
    qreal noticeWidth_ = 0;
    QString name_;  // sender name line
    qreal nameWidth_ = 0;
    QString nameUser_;  // whose colour the name takes
    bool forwarded_ = false;
    qreal forwardWidth_ = 0;
    bool unsealed_ = false;  // plain content in a secret chat: not end-to-end encrypted
    qreal unsealedWidth_ = 0;
    bool quoted_ = false;
    QString quoteTitle_;
    QString quoteUser_;  // whose colour the quote takes
    QString quotePreview_;
    qreal quoteTitleWidth_ = 0;
    qreal quotePreviewWidth_ = 0;
    QString mediaText_;  // file name, "Sending name", video label
    qreal mediaTextWidth_ = 0;
    QString mediaSub_;  // document: "PDF · 2 KB"
    QString mediaUrl_;
    QString pictureKey_;
    bool picture_ = false;
    bool gapBeforeText_ = false;
    bool hasText_ = false;
    BubbleText text_;
    bool starred_ = false;
    bool ticks_ = false;
    QString meta_;  // "edited 10:42"
    qreal metaWidth_ = 0;
    QString chip_;  // reactions
    qreal chipWidth_ = 0;

    // Where it goes in a row, set by layOut.
    int rowWidth_ = -1;
    int windowWidth_ = -1;
    int height_ = 0;
    QString nameShown_;
    QString noticeShown_;
    QString quoteShown_;  // the preview cut to two lines
    QString mediaLine_;   // the media text as shown
    QRectF frame_;
    QRectF nameRect_;
    QRectF forwardRect_;
    QRectF unsealedRect_;
    QRectF quote_;
    QRectF media_;
    QPointF textAt_;
    QRectF metaRect_;
    QRectF chipRect_;
    QRectF noticeRect_;
};

}  // namespace tovio
