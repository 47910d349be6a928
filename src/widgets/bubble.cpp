/*
 * Lays out and paints one chat message bubble in three stages. take copies the message's shown
 * parts and measures their short texts; layOut stacks the parts top to bottom for a row and window
 * width; paint and hitTest then use the resulting rectangles. setContent skips take when the
 * signature, id and an earlier layout all match, and layOut skips itself for an unchanged width
 * pair. So take or setContent must come before layOut, and layOut before paint or hitTest. Fonts,
 * measured widths and clock texts are function statics shared by all bubbles.
 */
#include "widgets/bubble.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "ui/metrics.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/chat_icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

using metrics::kBubbleChipHeight;
using metrics::kBubbleFar;
using metrics::kBubbleMetaHeight;
using metrics::kBubbleNear;
using metrics::kBubblePadX;
using metrics::kBubblePadY;
using metrics::kBubbleRadius;
using metrics::kBubbleTail;

struct Fonts {
    QFont text, name, meta, small, italic, quoteTitle, quote, docName, chip;
};

const Fonts& fonts() {
    // Built once, on the first call, from the application font at that moment. Later changes to
    // the application font do not reach these fonts.
    static const Fonts f = [] {
        const QFont base = QApplication::font();
        auto sized = [&](qreal px, int weight = QFont::Normal, bool italic = false) {
            QFont font = base;
            font.setPixelSize(int(std::lround(px)));
            font.setWeight(QFont::Weight(weight));
            font.setItalic(italic);
            // Advances from the font's design metrics: measuring long histories then needs no
            // glyph rendering.
            font.setHintingPreference(QFont::PreferNoHinting);
            return font;
        };
        // The order follows the Fonts members: text 15, name 12.5 (lround gives 13), meta 11,
        // small italic 12, italic 14, quote title 12 extra bold, quote 13, document name 14 bold,
        // chip 14 pixels.
        return Fonts{sized(15),
                     sized(12.5, QFont::ExtraBold),
                     sized(11),
                     sized(12, QFont::Normal, true),
                     sized(14, QFont::Normal, true),
                     sized(12, QFont::ExtraBold),
                     sized(13),
                     sized(14, QFont::Bold),
                     sized(14)};
    }();
    return f;
}

// The width of a short text, shaped once per font and text (names, clock times, chips). Fonts
// are the ones of `fonts()`, told apart by address.
qreal advance(const QFont& font, const QString& text) {
    struct Widths {
        const QFont* font;
        QHash<QString, qreal> widths;
    };
    // Tables are found by address, one per font used. This relies on every font coming from the
    // static Fonts, so each keeps its address.
    static std::vector<Widths> tables;
    Widths* table = nullptr;
    for (Widths& w : tables) {
        if (w.font == &font) {
            table = &w;
        }
    }
    if (!table) {
        tables.push_back(Widths{&font, {}});
        table = &tables.back();
    }
    const auto it = table->widths.constFind(text);
    if (it != table->widths.constEnd()) {
        return *it;
    }
    // Past 4096 texts a table is emptied whole rather than trimmed, which bounds its memory over
    // long histories.
    if (table->widths.size() > 4096) {
        table->widths.clear();
    }
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    table->widths.insert(text, width);
    return width;
}

// The clock time of a message ("10:42"), made once per minute shown.
QString clockText(const std::optional<QDateTime>& at) {
    // A missing or invalid time goes straight to clockOf and is not cached.
    if (!at || !at->isValid()) {
        return clockOf(at);
    }
    static QHash<qint64, QString> clocks;
    // The key is whole minutes since the epoch, so all times within the same minute share one
    // cached text.
    const qint64 minute = at->toSecsSinceEpoch() / 60;
    const auto it = clocks.constFind(minute);
    if (it != clocks.constEnd()) {
        return *it;
    }
    if (clocks.size() > 4096) {
        clocks.clear();
    }
    // insert returns an iterator to the stored text, which is dereferenced to return that text.
    return *clocks.insert(minute, clockOf(at));
}

QColor textColour(const HudTheme& theme, const BubbleInput& in) {
    return in.mine ? theme.onOwnBubble : theme.onSurface;
}

QColor metaColour(const HudTheme& theme, const BubbleInput& in) {
    return in.mine ? theme.onOwnBubbleMuted : theme.muted;
}

// The frame's border: the accent on own bubbles, the secondary colour on others'.
QColor edgeColour(const HudTheme& theme, const BubbleInput& in) {
    return in.mine ? theme.brand : theme.secondary;
}

// The path is traced clockwise from the top edge, with each arcTo sweeping -90 degrees. The bottom
// corner on the sender's side takes kBubbleTail as its radius in place of kBubbleRadius.
QPainterPath bubblePath(const QRectF& r, bool mine) {
    // Rounded everywhere but the bottom corner on the sender's side.
    const qreal radius = kBubbleRadius;
    const qreal bl = mine ? radius : kBubbleTail;
    const qreal br = mine ? kBubbleTail : radius;
    QPainterPath path;
    path.moveTo(r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.closeSubpath();
    return path;
}

QBrush ownBrush(const HudTheme& theme) {
    // ObjectMode makes 0..1 span the bounding box of whatever is filled, so the gradient runs
    // corner to corner across each bubble.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, theme.ownBubbleFrom);
    gradient.setColorAt(1, theme.ownBubbleTo);
    return QBrush(gradient);
}

void spinnerArc(QPainter& p, const QRectF& r, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and sweeps 270
    // degrees clockwise, leaving a quarter open.
    p.drawArc(r, 90 * 16, -270 * 16);
}

}  // namespace

QColor nameColour(const QString& username) {
    // Summing code units makes the colour depend only on which characters occur, so anagrams share
    // a colour. For example, a sum of 1000 with an eight-colour palette picks entry 0.
    unsigned sum = 0;
    for (const QChar c : username) {
        sum += c.unicode();
    }
    const auto& palette = currentTheme().namePalette;
    return palette[sum % palette.size()];
}

// At size 16, the clock is 14 wide, a single check 12.8 and a double check 19.2. Delivered and
// read both take the last case.
qreal Ticks::width(Tick tick, qreal size) {
    switch (tick) {
        case Tick::pending:
            return size - 2;
        case Tick::sent:
            return size * 0.8;
        default:
            return size * 1.2;
    }
}

void Ticks::paint(QPainter& p, QPointF at, Tick tick, qreal size) {
    const HudTheme& theme = currentTheme();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pending message shows a clock icon in place of checks, 2 pixels smaller than size and 1
    // pixel lower.
    if (tick == Tick::pending) {
        const qreal s = size - 2;
        paintChatIcon(p, ChatIcon::clock, QRectF(at.x(), at.y() + 1, s, s), theme.onOwnBubbleMuted);
        p.restore();
        return;
    }
    const bool read = tick == Tick::read;
    const bool two = read || tick == Tick::delivered;
    const QColor colour = read ? theme.tickRead : theme.onOwnBubbleMuted;
    const auto checks = [&](const QPen& pen) {
        p.setPen(pen);
        const qreal h = size * 0.7;
        const qreal top = at.y() + size * 0.15;
        // The second check is shifted right by 40% of size, so the two overlap. Each check is a
        // three-point polyline going down, then up.
        for (int i = 0; i < (two ? 2 : 1); ++i) {
            const qreal x = at.x() + i * size * 0.4;
            const QPointF pts[] = {
                {x, top + h * 0.55}, {x + h * 0.3, top + h * 0.85}, {x + h * 0.8, top + h * 0.2}};
            p.drawPolyline(pts, 3);
        }
    };
    if (read) {
        // A soft glow under the read ticks.
        checks(
            QPen(withOpacity(theme.tickRead, 0.27), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    // The crisp checks are drawn over the glow, in the read colour or the muted one.
    checks(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

qreal MessageBubble::maxWidth(int windowWidth) {
    // Over 700 pixels a bubble may take half the window, otherwise 78%: a 1000-pixel window gives
    // 500 and a 600-pixel window gives 468.
    return windowWidth * (windowWidth > 700 ? 0.5 : 0.78);
}

quint64 MessageBubble::signature(const Message& m, const BubbleInput& in) {
    // Hashes the message and input fields that take stores or that paint reads through input_, so
    // an equal hash lets setContent skip take. Reactions and the reply are folded in one by one.
    size_t h =
        qHashMulti(0, m.text, int(m.kind), m.mediaUrl, m.mediaName, m.rev, m.deleted, m.edited,
                   m.starred, m.locked, m.pending, m.forwarded, m.unsealed, in.mine, in.group,
                   in.senderName, int(in.tick), in.highlighted, in.dark, in.secret);
    h = qHashMulti(h, int(in.voice.stage), in.voice.position, in.voice.total);
    for (const Reaction& r : m.reactions) {
        h = qHashMulti(h, r.emoji, r.count);
    }
    if (m.replyTo) {
        h = qHashMulti(h, m.replyTo->id, m.replyTo->text, m.replyTo->deleted);
    }
    // The creation time in milliseconds covers the clock text; a missing time counts as 0.
    h = qHashMulti(h, m.localPath.has_value(), m.mediaSize, m.duration,
                   m.createdAt ? m.createdAt->toMSecsSinceEpoch() : 0);
    return quint64(h);
}

int MessageBubble::measure(const Message& m, const BubbleInput& in, int rowWidth, int windowWidth) {
    // One bubble measures every row, each once: what it shows is taken without its signature
    // (it is never asked whether it is still right).
    static MessageBubble measuring;
    // take resets the stored widths to -1, so layOut runs for each new message even when the
    // widths repeat.
    measuring.take(m, in, 0);
    measuring.layOut(rowWidth, windowWidth);
    return measuring.height();
}

void MessageBubble::setContent(const Message& m, const BubbleInput& in) {
    const quint64 signature = MessageBubble::signature(m, in);
    // take leaves the row width at -1, so content that was taken but never laid out is taken
    // again, even when the hash matches.
    if (signature == signature_ && id_ == m.id && rowWidth_ >= 0) {
        return;
    }
    take(m, in, signature);
}

void MessageBubble::take(const Message& m, const BubbleInput& in, quint64 signature) {
    const Fonts& f = fonts();
    id_ = m.id;
    signature_ = signature;
    input_ = in;
    // Resetting both widths makes the next layOut run, because the old rectangles belong to the
    // previous content.
    rowWidth_ = windowWidth_ = -1;

    // Locked wins over deleted, so a message that is both shows the lock notice.
    content_ = m.locked ? Content::locked : m.deleted ? Content::deleted : Content::normal;
    // Only other people's messages in groups show the sender's name.
    name_ = in.group && !in.mine ? in.senderName : QString();
    // Keyed by the user name, as quotes are: one person has one colour wherever shown.
    nameUser_ = m.sender;
    nameWidth_ = name_.isEmpty() ? 0 : advance(f.name, name_);
    notice_.clear();
    noticeWidth_ = 0;
    // Every derived part is cleared here because the same bubble may be reused for another
    // message.
    forwarded_ = quoted_ = unsealed_ = false;
    forwardWidth_ = unsealedWidth_ = 0;
    quoteTitle_.clear();
    quoteUser_.clear();
    quotePreview_.clear();
    quoteTitleWidth_ = quotePreviewWidth_ = 0;
    mediaKind_ = Media::none;
    mediaText_.clear();
    mediaTextWidth_ = 0;
    mediaSub_.clear();
    mediaUrl_.clear();
    pictureKey_.clear();
    picture_ = gapBeforeText_ = hasText_ = false;

    if (content_ != Content::normal) {
        notice_ = content_ == Content::locked
                      ? t(u"This message can't be read on this device."_s)
                      : t(in.mine ? u"You deleted this message"_s : u"This message was deleted"_s);
        noticeWidth_ = advance(f.italic, notice_);
    } else {
        forwarded_ = m.forwarded;
        if (forwarded_) {
            forwardWidth_ = advance(f.small, t(u"Forwarded"_s)) + 20;
        }
        unsealed_ = m.unsealed;
        if (unsealed_) {
            unsealedWidth_ = advance(f.small, t(u"Not end-to-end encrypted"_s)) + 20;
        }
        if (m.replyTo) {
            quoted_ = true;
            quoteTitle_ = quoteUser_ = m.replyTo->sender;
            quotePreview_ = previewText(m.replyTo->kind, m.replyTo->text, m.replyTo->deleted);
            quoteTitleWidth_ = advance(f.quoteTitle, quoteTitle_);
            quotePreviewWidth_ = QFontMetricsF(f.quote).horizontalAdvance(quotePreview_);
        }
        // The media part.
        const bool textKind = m.kind == MessageKind::text;
        // Cases are tried in order. A pending non-text message with neither a local file nor a url
        // shows just its name. Any url shows the uploaded media. A pending message with a local
        // file shows "Sending" and its name.
        if (m.pending && !textKind && !m.localPath && m.mediaUrl.isEmpty()) {
            mediaKind_ = Media::pendingName;
            mediaText_ = m.mediaName;
        } else if (!m.mediaUrl.isEmpty()) {
            mediaUrl_ = m.mediaUrl;
            if (m.kind == MessageKind::image) {
                mediaKind_ = Media::image;
                picture_ = true;
                // In secret chats the picture key is built from the message id instead of the url.
                pictureKey_ = in.secret ? u"si"_s + QString::number(m.id) : m.mediaUrl;
            } else if (m.kind == MessageKind::video) {
                mediaKind_ = Media::video;
                // A duration under one second leaves only the size label after the icon.
                mediaText_ = u"🎥 "_s + (m.duration >= 1 ? mmss(m.duration) : QString()) + u' ' +
                             sizeLabel(m.mediaSize);
            } else if (m.kind == MessageKind::audio) {
                mediaKind_ = Media::audio;
                mediaText_ = mmss(m.duration);
            } else {
                mediaKind_ = Media::document;
                const qsizetype dot = m.mediaName.lastIndexOf(u'.');
                // The extension is the text after the last dot, upper-cased: "report.final.pdf"
                // gives "PDF". A name without a dot is used whole.
                const QString ext = (dot >= 0 ? m.mediaName.mid(dot + 1) : m.mediaName).toUpper();
                mediaSub_ = ext + u" · "_s + sizeLabel(m.mediaSize);
                // At most two lines of the name.
                const QFontMetricsF metrics(f.docName);
                const qreal line = metrics::kBubbleDocumentWidth - 80;
                // A name that fits one line (the document width less 80 for the icons) stays
                // whole. A longer one is cut to twice that width less three average characters,
                // the same rule quotes use.
                mediaText_ = metrics.horizontalAdvance(m.mediaName) <= line
                                 ? m.mediaName
                                 : metrics.elidedText(m.mediaName, Qt::ElideRight,
                                                      line * 2 - metrics.averageCharWidth() * 3);
            }
        } else if (m.pending && !textKind && m.localPath) {
            mediaKind_ = Media::sending;
            mediaText_ = t(u"Sending"_s) + u' ' + m.mediaName;
        }
        if (mediaKind_ == Media::pendingName || mediaKind_ == Media::sending) {
            // Only the pending and sending lines need a full measure; the other media kinds have
            // fixed boxes.
            mediaTextWidth_ = QFontMetricsF(f.quote).horizontalAdvance(mediaText_);
        }
        // System messages may carry text, but it is never shown in the bubble body.
        hasText_ = !m.text.isEmpty() && !m.isSystem();
        // A 6-pixel gap separates the text from the media whenever the message has a url or a
        // local file.
        gapBeforeText_ = !m.mediaUrl.isEmpty() || m.localPath;
    }
    if (hasText_) {
        text_.setText(m.text, f.text);
    } else {
        // Clearing the text layout stops an earlier message's text from being drawn by a reused
        // bubble.
        text_.setText(QString(), f.text);
    }

    // Meta row: star, "edited", time, ticks.
    starred_ = m.starred;
    // Ticks show only on own messages that are not deleted. The meta width then grows by 14 for a
    // star and by 4 plus the tick width for ticks.
    ticks_ = in.mine && !m.deleted;
    meta_ = clockText(m.createdAt);
    if (m.edited && !m.deleted) {
        meta_ = t(u"edited"_s) + u' ' + meta_;
    }
    metaWidth_ = advance(f.meta, meta_);
    if (starred_) {
        metaWidth_ += 14;
    }
    if (ticks_) {
        metaWidth_ += 4 + Ticks::width(in.tick, 16);
    }

    chip_.clear();
    qint64 total = 0;
    for (const Reaction& r : m.reactions) {
        chip_ += r.emoji;
        total += r.count;
    }
    // The reaction emoji are joined, and the total is appended only from two up. A single reaction
    // shows just its emoji; counts of 2 and 1 show both emoji followed by 3.
    if (!chip_.isEmpty() && total >= 2) {
        chip_ += u' ' + QString::number(total);
    }
    // The chip adds 16 pixels of padding around its text.
    chipWidth_ = chip_.isEmpty() ? 0 : advance(f.chip, chip_) + 16;
}

void MessageBubble::layOut(int rowWidth, int windowWidth) {
    // The same row and window width means the rectangles are still valid; take sets both to -1 to
    // force a new layout.
    if (rowWidth == rowWidth_ && windowWidth == windowWidth_) {
        return;
    }
    const Fonts& f = fonts();
    rowWidth_ = rowWidth;
    windowWidth_ = windowWidth;
    // The bubble is at most maxWidth and must leave the far and near margins of the row, but it is
    // never narrower than 80.
    const qreal outer = std::max<qreal>(
        80, std::min<qreal>(maxWidth(windowWidth), rowWidth - kBubbleFar - kBubbleNear));
    const qreal inner = outer - 2 * kBubblePadX;
    // All part rectangles are cleared, so parts absent from this message stay empty for paint and
    // hitTest.
    nameRect_ = noticeRect_ = forwardRect_ = unsealedRect_ = quote_ = media_ = chipRect_ = QRectF();
    textAt_ = QPointF();

    // width tracks the widest part and y the running top, both relative to the padded content
    // origin. Everything is shifted into place at the end.
    qreal width = 0;
    qreal y = 0;
    if (!name_.isEmpty()) {
        nameShown_ = nameWidth_ <= inner
                         ? name_
                         : QFontMetricsF(f.name).elidedText(name_, Qt::ElideRight, inner);
        nameRect_ = QRectF(0, y, std::min(nameWidth_, inner), 18);
        width = std::max(width, nameRect_.width());
        y += 18;
    }

    if (content_ != Content::normal) {
        // The notice keeps 22 pixels for its icon, and its text is cut to what fits beside it.
        const qreal textWidth = std::min(inner - 22, noticeWidth_);
        noticeShown_ = noticeWidth_ <= textWidth
                           ? notice_
                           : QFontMetricsF(f.italic).elidedText(notice_, Qt::ElideRight, textWidth);
        noticeRect_ = QRectF(0, y, textWidth + 22, 20);
        width = std::max(width, noticeRect_.width());
        y += 20;
    } else {
        if (unsealed_) {
            unsealedRect_ = QRectF(0, y, unsealedWidth_, 18);
            width = std::max(width, unsealedWidth_);
            y += 18;
        }
        if (forwarded_) {
            // The forwarded rect is fixed at 90 wide, while the bubble width grows to the measured
            // label width.
            forwardRect_ = QRectF(0, y, 90, 18);
            width = std::max(width, forwardWidth_);
            y += 18;
        }
        if (quoted_) {
            // Title and one line of the preview, or two lines cut with an ellipsis.
            const qreal qWidth = std::min<qreal>(inner, metrics::kBubbleQuoteWidth);
            // 16 pixels of the quote go to the bar and padding. A preview wider than the remaining
            // line wraps to two rows.
            const qreal line = qWidth - 16;
            const bool twoRows = quotePreviewWidth_ > line;
            const QFontMetricsF metrics(f.quote);
            quoteShown_ = twoRows ? metrics.elidedText(quotePreview_, Qt::ElideRight,
                                                       line * 2 - metrics.averageCharWidth() * 3)
                                  : quotePreview_;
            // The height is 8 of padding, 16 for the title, 18 per preview row and 4 at the
            // bottom: 64 for two rows, 46 for one. A further 4 pixels separate the quote from what
            // follows.
            const qreal qHeight = 8 + 16 + (twoRows ? 36 : 18) + 4;
            const qreal natural = std::max(quoteTitleWidth_, quotePreviewWidth_) + 20;
            // The quote box fits its widest text plus 20, is at least 120 wide and is at most the
            // quote width.
            quote_ = QRectF(0, y, std::min(qWidth, std::max<qreal>(natural, 120)), qHeight);
            width = std::max(width, quote_.width());
            y += qHeight + 4;
        }
        switch (mediaKind_) {
            case Media::none:
                break;
            case Media::pendingName:
            case Media::sending: {
                const qreal room = inner - 24;
                mediaLine_ = mediaTextWidth_ <= room ? mediaText_
                                                     : QFontMetricsF(f.quote).elidedText(
                                                           mediaText_, Qt::ElideRight, room);
                // The left 24 pixels hold the spinner.
                media_ = QRectF(0, y, std::min(mediaTextWidth_, room) + 24, 24);
                break;
            }
            case Media::image:
                // An image takes the inner width clamped to 120..260 and is 200 high. Video is
                // 240×150, a voice note is fixed-width by 44, and a document is fixed-width by 60.
                media_ = QRectF(0, y, std::clamp<qreal>(inner, 120, 260), 200);
                break;
            case Media::video:
                mediaLine_ = mediaText_;
                media_ = QRectF(0, y, 240, 150);
                break;
            case Media::audio:
                mediaLine_ = mediaText_;
                media_ = QRectF(0, y, metrics::kVoiceNoteWidth, 44);
                break;
            case Media::document:
                mediaLine_ = mediaText_;
                media_ = QRectF(0, y, metrics::kBubbleDocumentWidth, 60);
                break;
        }
        if (mediaKind_ != Media::none) {
            width = std::max(width, media_.width());
            y += media_.height();
        }
        if (hasText_) {
            if (gapBeforeText_) {
                y += 6;
            }
            // The text wraps at the inner width, and its reported size adds to the width and the
            // height.
            const QSizeF size = text_.layOut(inner);
            textAt_ = QPointF(0, y);
            width = std::max(width, size.width());
            y += size.height();
        }
    }

    // The meta row always comes last, 2 pixels under the content, notices included.
    y += 2;
    metaRect_ = QRectF(0, y, metaWidth_, kBubbleMetaHeight);
    width = std::max(width, metaWidth_);
    y += kBubbleMetaHeight;

    // Frame and final positions.
    const qreal frameWidth = std::ceil(width + 2 * kBubblePadX);
    const qreal frameHeight = std::ceil(y + 2 * kBubblePadY);
    // Own bubbles sit against the right edge, inset by the near margin; other bubbles sit at the
    // near margin on the left.
    const qreal left = input_.mine ? rowWidth - kBubbleNear - frameWidth : kBubbleNear;
    frame_ = QRectF(left, 2, frameWidth, frameHeight);
    // Every part rect moves by the left edge plus padding horizontally, and by the 2-pixel top
    // margin plus padding vertically.
    const QPointF shift(left + kBubblePadX, 2 + kBubblePadY);
    nameRect_.translate(shift);
    noticeRect_.translate(shift);
    forwardRect_.translate(shift);
    unsealedRect_.translate(shift);
    quote_.translate(shift);
    media_.translate(shift);
    textAt_ += shift;
    // The meta row is right-aligned inside the frame on both sides; only its laid-out top is kept.
    metaRect_ = QRectF(frame_.right() - kBubblePadX - metaWidth_, metaRect_.top() + shift.y(),
                       metaWidth_, kBubbleMetaHeight);

    // The row height is the frame bottom plus 2. With reactions it is the chip bottom plus 2, as
    // the chip overlaps the frame's lower edge by 8 and is inset 18 from the frame's side.
    height_ = int(frame_.bottom() + 2);
    if (!chip_.isEmpty()) {
        const qreal x = input_.mine ? frame_.right() - 18 - chipWidth_ : frame_.left() + 18;
        chipRect_ = QRectF(x, frame_.bottom() - 8, chipWidth_, kBubbleChipHeight);
        height_ = int(std::ceil(chipRect_.bottom())) + 2;
    }
}

QRect MessageBubble::bounds() const {
    // The frame and chip grow by 2 on each side and are rounded out to whole pixels, giving the
    // area a repaint must cover.
    QRectF box = frame_.adjusted(-2, -2, 2, 2);
    if (!chip_.isEmpty()) {
        box = box.united(chipRect_.adjusted(-2, -2, 2, 2));
    }
    return box.toAlignedRect();
}

void MessageBubble::paint(QPainter& p, QPointF origin, const QImage* picture, bool failed,
                          std::pair<int, int> selection) const {
    const Fonts& f = fonts();
    const HudTheme& theme = currentTheme();
    const QColor fg = textColour(theme, input_);
    const QColor meta = metaColour(theme, input_);
    const QColor edge = edgeColour(theme, input_);
    p.save();
    // Drawing is relative to origin, because every laid-out rect is row-local.
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);

    // Frame.
    p.setPen(
        QPen(withOpacity(edge, input_.highlighted ? 0.95 : 0.22), input_.highlighted ? 2.0 : 1.0));
    // Own bubbles are filled with the corner-to-corner gradient, others with the plain bubble
    // colour. A highlighted bubble gets a nearly opaque 2-pixel edge.
    p.setBrush(input_.mine ? ownBrush(theme) : QBrush(theme.otherBubble));
    // Insetting the path by half a pixel keeps a 1-pixel stroke inside the frame.
    p.drawPath(bubblePath(frame_.adjusted(0.5, 0.5, -0.5, -0.5), input_.mine));

    if (!name_.isEmpty()) {
        p.setFont(f.name);
        p.setPen(nameColour(nameUser_));
        p.drawText(nameRect_, Qt::AlignLeft | Qt::AlignVCenter, nameShown_);
    }

    if (content_ != Content::normal) {
        paintChatIcon(p, content_ == Content::locked ? ChatIcon::lock : ChatIcon::blocked,
                      QRectF(noticeRect_.left(), noticeRect_.top() + 2, 16, 16), meta);
        p.setFont(f.italic);
        p.setPen(meta);
        p.drawText(noticeRect_.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   noticeShown_);
    } else {
        if (unsealed_) {
            // Plain text where the chat keeps sealed text: say so, in the warning colour.
            paintChatIcon(p, ChatIcon::unlock,
                          QRectF(unsealedRect_.left(), unsealedRect_.top() + 3, 12, 12),
                          theme.warning);
            p.setFont(f.small);
            p.setPen(theme.warning);
            p.drawText(unsealedRect_.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       t(u"Not end-to-end encrypted"_s));
        }
        if (forwarded_) {
            paintChatIcon(p, ChatIcon::forward,
                          QRectF(forwardRect_.left(), forwardRect_.top() + 3, 12, 12), meta);
            p.setFont(f.small);
            p.setPen(meta);
            p.drawText(forwardRect_.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       t(u"Forwarded"_s));
        }
        if (quoted_) {
            const QColor quoteColour = nameColour(quoteUser_);
            p.setPen(Qt::NoPen);
            p.setBrush(input_.mine ? theme.quoteFillOwn : withOpacity(theme.onSurface, 0.06));
            p.drawRoundedRect(quote_, 8, 8);
            p.setBrush(quoteColour);
            // A 3-pixel bar in the quoted sender's colour runs down the quote's left side, inset 2
            // at top and bottom.
            p.drawRect(QRectF(quote_.left(), quote_.top() + 2, 3, quote_.height() - 4));
            p.setFont(f.quoteTitle);
            p.setPen(quoteColour);
            p.drawText(QRectF(quote_.left() + 10, quote_.top() + 4, quote_.width() - 14, 16),
                       Qt::AlignLeft | Qt::AlignVCenter, quoteTitle_);
            p.setFont(f.quote);
            p.setPen(withOpacity(fg, 0.8));
            p.drawText(QRectF(quote_.left() + 10, quote_.top() + 22, quote_.width() - 14,
                              quote_.height() - 24),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, quoteShown_);
        }
        switch (mediaKind_) {
            case Media::none:
                break;
            case Media::pendingName:
            case Media::sending:
                spinnerArc(p, QRectF(media_.left() + 2, media_.top() + 5, 14, 14), fg);
                p.setFont(f.quote);
                p.setPen(fg);
                p.drawText(media_.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           mediaLine_);
                break;
            case Media::image: {
                QPainterPath clip;
                p.setPen(Qt::NoPen);
                p.setBrush(theme.mediaBackdrop);
                p.drawRoundedRect(media_, 10, 10);
                if (picture && !picture->isNull()) {
                    // Cover the box: scale to fill, crop the overflow.
                    const QSizeF box = media_.size();
                    const QSizeF img = picture->size();
                    // Cover scaling uses the larger ratio and takes the centred part of that size
                    // as the source. A 400×200 image in a 260×200 box scales by 1 and shows its
                    // middle 260×200.
                    const qreal scale =
                        std::max(box.width() / img.width(), box.height() / img.height());
                    const QSizeF part(box.width() / scale, box.height() / scale);
                    const QRectF source(QPointF((img.width() - part.width()) / 2,
                                                (img.height() - part.height()) / 2),
                                        part);
                    // The image is clipped to the box, and clipping is switched off straight after
                    // so later parts draw unclipped.
                    p.setClipRect(media_, Qt::IntersectClip);
                    p.drawImage(media_, *picture, source);
                    p.setClipping(false);
                } else if (failed) {
                    paintChatIcon(p, ChatIcon::brokenImage,
                                  QRectF(media_.center() - QPointF(20, 20), QSizeF(40, 40)), meta);
                } else {
                    spinnerArc(p, QRectF(media_.center() - QPointF(10, 10), QSizeF(20, 20)), meta);
                }
                break;
            }
            case Media::video:
                p.setPen(Qt::NoPen);
                p.setBrush(theme.mediaBackdrop);
                p.drawRoundedRect(media_, 10, 10);
                // Light marks on the dark box, as on an own bubble.
                p.setBrush(withOpacity(theme.onOwnBubble, 0.16));
                p.drawEllipse(media_.center(), 26, 26);
                paintChatIcon(p, ChatIcon::play,
                              QRectF(media_.center() - QPointF(16, 16), QSizeF(32, 32)),
                              theme.onOwnBubble);
                p.setFont(f.meta);
                p.setPen(theme.onOwnBubble);
                p.drawText(
                    QRectF(media_.left() + 10, media_.bottom() - 24, media_.width() - 20, 20),
                    Qt::AlignLeft | Qt::AlignVCenter, mediaLine_);
                break;
            case Media::audio:
                VoiceNoteLook::paint(p, media_, input_.voice,
                                     input_.mine ? theme.onOwnBubble : theme.accent, meta, f.meta);
                break;
            case Media::document: {
                p.setPen(Qt::NoPen);
                // The document box uses the same fill as a quote on that side.
                p.setBrush(input_.mine ? theme.quoteFillOwn : withOpacity(theme.onSurface, 0.06));
                p.drawRoundedRect(media_, 10, 10);
                paintChatIcon(p, ChatIcon::document,
                              QRectF(media_.left() + 8, media_.top() + 14, 30, 30),
                              input_.mine ? theme.onOwnBubble : theme.secondary);
                p.setFont(f.docName);
                p.setPen(fg);
                p.drawText(QRectF(media_.left() + 46, media_.top() + 4, media_.width() - 80, 36),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, mediaLine_);
                p.setFont(f.meta);
                p.setPen(meta);
                p.drawText(
                    QRectF(media_.left() + 46, media_.bottom() - 20, media_.width() - 80, 16),
                    Qt::AlignLeft | Qt::AlignVCenter, mediaSub_);
                paintChatIcon(p, ChatIcon::download,
                              QRectF(media_.right() - 30, media_.center().y() - 11, 22, 22), fg);
                break;
            }
        }
        if (hasText_) {
            // Links are coloured light on own bubbles and in the secondary colour on others; the
            // selection range is passed through.
            text_.draw(p, textAt_, fg, input_.mine ? theme.onOwnBubble : theme.secondary,
                       theme.linkHighlight, selection);
        }
    }

    // Meta row.
    qreal x = metaRect_.left();
    if (starred_) {
        paintChatIcon(p, ChatIcon::star, QRectF(x, metaRect_.top() + 2, 12, 12), theme.warning);
        x += 14;
    }
    p.setFont(f.meta);
    p.setPen(meta);
    // The time text gets whatever width is left after the star and the ticks.
    const qreal textWidth = metaRect_.width() - (x - metaRect_.left()) -
                            (ticks_ ? 4 + Ticks::width(input_.tick, 16) : 0);
    p.drawText(QRectF(x, metaRect_.top(), textWidth, kBubbleMetaHeight),
               Qt::AlignLeft | Qt::AlignVCenter, meta_);
    if (ticks_) {
        // The ticks sit flush with the meta row's right edge.
        Ticks::paint(p, QPointF(metaRect_.right() - Ticks::width(input_.tick, 16), metaRect_.top()),
                     input_.tick, 16);
    }

    if (!chip_.isEmpty()) {
        p.setPen(QPen(withOpacity(edge, 0.5), 1));
        p.setBrush(theme.surface);
        // A corner radius of half the height makes the chip pill-shaped.
        p.drawRoundedRect(chipRect_, kBubbleChipHeight / 2.0, kBubbleChipHeight / 2.0);
        p.setFont(f.chip);
        p.setPen(theme.onSurface);
        p.drawText(chipRect_, Qt::AlignCenter, chip_);
    }
    p.restore();
}

MessageBubble::Hit MessageBubble::hitTest(QPointF point) const {
    Hit hit;
    // Reactions are tested first because the chip overlaps the frame's bottom edge.
    if (!chip_.isEmpty() && chipRect_.contains(point)) {
        hit.part = Part::reactions;
        return hit;
    }
    if (!frame_.contains(point)) {
        return hit;
    }
    hit.part = Part::body;
    // Notices have no inner parts, so any point inside the frame is body.
    if (content_ != Content::normal) {
        return hit;
    }
    // A zero-height quote means this layout has no quote.
    if (quote_.height() > 0 && quote_.contains(point)) {
        hit.part = Part::quote;
        return hit;
    }
    if (mediaKind_ == Media::image || mediaKind_ == Media::video) {
        if (media_.contains(point)) {
            hit.part = Part::media;
            return hit;
        }
    }
    if (mediaKind_ == Media::audio && media_.contains(point)) {
        const int at = VoiceNoteLook::hitAt(media_, point);
        // Any value above -2 counts as a voice hit and becomes the position; otherwise the point
        // falls through to the later tests.
        if (at > -2) {
            hit.part = Part::voice;
            hit.position = at;
            return hit;
        }
    }
    if (mediaKind_ == Media::document && media_.contains(point)) {
        hit.part = Part::document;
        return hit;
    }
    if (hasText_) {
        const QPointF local = point - textAt_;
        const QSizeF size = text_.size();
        // The text accepts points out to the full content width, even beyond a short line, so
        // clicks beside short text still give a position.
        if (local.y() >= 0 && local.y() <= size.height() && local.x() >= 0 &&
            local.x() <= std::max(size.width(), frame_.width() - 2 * kBubblePadX)) {
            hit.position = text_.positionAt(local);
            // A link under the point takes precedence over plain text, and both cases keep the
            // text position.
            if (auto link = text_.linkAt(local)) {
                hit.part = Part::link;
                hit.link = *link;
            } else {
                hit.part = Part::text;
            }
        }
    }
    return hit;
}

}  // namespace tovio
