#include "widgets/bubble.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/chat_icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kNamePalette[] = {0xFF19F5A5, 0xFF3DD9FF, 0xFFFFC857,
                                 0xFFFF7AD9, 0xFFB38CFF, 0xFFFF9F5A};
constexpr QRgb kOwnFrom = 0xFF0E5C47;
constexpr QRgb kOwnTo = 0xFF0B3F52;
constexpr QRgb kOtherDark = 0xFF16213A;
constexpr QRgb kGreen = 0xFF19F5A5;
constexpr QRgb kCyan = 0xFF3DD9FF;
constexpr QRgb kAmber = 0xFFFFC857;

constexpr qreal kPadX = 12;
constexpr qreal kPadY = 8;
constexpr qreal kFar = 48;  // outer space on the side away from the sender
constexpr qreal kNear = 8;  // outer space on the sender's side
constexpr qreal kRadius = 16;
constexpr qreal kTail = 3;
constexpr qreal kMeta = 16;  // height of the meta row
constexpr qreal kChipHeight = 22;

struct Fonts {
    QFont text, name, meta, small, italic, quoteTitle, quote, docName, chip;
};

const Fonts& fonts() {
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

QColor textColour(const BubbleInput& in) {
    return in.mine ? QColor(Qt::white) : currentTheme().onSurface;
}

QColor metaColour(const BubbleInput& in) {
    return in.mine ? QColor(255, 255, 255, 179) : currentTheme().muted;
}

// At most two lines of `text` in `width`, cut with an ellipsis.
QString twoLines(const QString& text, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 3);
}

QPainterPath bubblePath(const QRectF& r, bool mine) {
    // Radius 16 everywhere but the bottom corner on the sender's side.
    const qreal bl = mine ? kRadius : kTail;
    const qreal br = mine ? kTail : kRadius;
    QPainterPath path;
    path.moveTo(r.left() + kRadius, r.top());
    path.lineTo(r.right() - kRadius, r.top());
    path.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + kRadius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
    path.closeSubpath();
    return path;
}

const QBrush& ownBrush() {
    static const QBrush brush = [] {
        QLinearGradient gradient(0, 0, 1, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, QColor::fromRgba(kOwnFrom));
        gradient.setColorAt(1, QColor::fromRgba(kOwnTo));
        return QBrush(gradient);
    }();
    return brush;
}

void spinnerArc(QPainter& p, const QRectF& r, const QColor& colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, 90 * 16, -270 * 16);
}

}  // namespace

QColor nameColour(const QString& username) {
    unsigned sum = 0;
    for (const QChar c : username) {
        sum += c.unicode();
    }
    return QColor::fromRgba(kNamePalette[sum % 6]);
}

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
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (tick == Tick::pending) {
        const qreal s = size - 2;
        paintChatIcon(p, ChatIcon::clock, QRectF(at.x(), at.y() + 1, s, s),
                      QColor(255, 255, 255, 138));
        p.restore();
        return;
    }
    const bool read = tick == Tick::read;
    const bool two = read || tick == Tick::delivered;
    const QColor colour = read ? QColor::fromRgba(kCyan) : QColor(255, 255, 255, 153);
    const auto checks = [&](const QPen& pen) {
        p.setPen(pen);
        const qreal h = size * 0.7;
        const qreal top = at.y() + size * 0.15;
        for (int i = 0; i < (two ? 2 : 1); ++i) {
            const qreal x = at.x() + i * size * 0.4;
            const QPointF pts[] = {
                {x, top + h * 0.55}, {x + h * 0.3, top + h * 0.85}, {x + h * 0.8, top + h * 0.2}};
            p.drawPolyline(pts, 3);
        }
    };
    if (read) {
        checks(QPen(QColor(61, 217, 255, 70), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    checks(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

qreal MessageBubble::maxWidth(int windowWidth) {
    return windowWidth * (windowWidth > 700 ? 0.5 : 0.78);
}

quint64 MessageBubble::signature(const Message& m, const BubbleInput& in) {
    size_t h = qHashMulti(0, m.text, int(m.kind), m.mediaUrl, m.mediaName, m.rev, m.deleted,
                          m.edited, m.starred, m.locked, m.pending, m.forwarded, in.mine, in.group,
                          in.senderName, int(in.tick), in.highlighted, in.dark, in.secret);
    for (const Reaction& r : m.reactions) {
        h = qHashMulti(h, r.emoji, r.count);
    }
    if (m.replyTo) {
        h = qHashMulti(h, m.replyTo->id, m.replyTo->text, m.replyTo->deleted);
    }
    h = qHashMulti(h, m.localPath.has_value(), m.mediaSize, m.duration,
                   m.createdAt ? m.createdAt->toMSecsSinceEpoch() : 0);
    return quint64(h);
}

namespace {

qreal outerWidth(int rowWidth, int windowWidth) {
    return std::max<qreal>(
        80, std::min<qreal>(MessageBubble::maxWidth(windowWidth), rowWidth - kFar - kNear));
}

// Height of the quote box for a preview text.
qreal quoteHeight(const QString& preview, qreal inner, const QFont& font) {
    const qreal qWidth = std::min<qreal>(inner, 260);
    const bool twoRows = QFontMetricsF(font).horizontalAdvance(preview) > qWidth - 16;
    return 8 + 16 + (twoRows ? 36 : 18) + 4;
}

}  // namespace

int MessageBubble::measure(const Message& m, const BubbleInput& in, int rowWidth, int windowWidth,
                           bool quick) {
    const Fonts& f = fonts();
    const qreal inner = outerWidth(rowWidth, windowWidth) - 2 * kPadX;
    qreal y = 0;
    if (in.group && !in.mine && !in.senderName.isEmpty()) {
        y += 18;
    }
    if (m.locked || m.deleted) {
        y += 20;
    } else {
        if (m.forwarded) {
            y += 18;
        }
        if (m.replyTo) {
            const QString preview =
                previewText(m.replyTo->kind, m.replyTo->text, m.replyTo->deleted);
            y += quoteHeight(twoLines(preview, f.quote, std::min<qreal>(inner, 260) - 16), inner,
                             f.quote) +
                 4;
        }
        const bool textKind = m.kind == MessageKind::text;
        if (m.pending && !textKind && !m.localPath && m.mediaUrl.isEmpty()) {
            y += 24;
        } else if (!m.mediaUrl.isEmpty()) {
            y += m.kind == MessageKind::image   ? 200
                 : m.kind == MessageKind::video ? 150
                 : m.kind == MessageKind::audio ? 44
                                                : 60;
        } else if (m.pending && !textKind && m.localPath) {
            y += 24;
        }
        if (!m.text.isEmpty() && !m.isSystem()) {
            if (!m.mediaUrl.isEmpty() || m.localPath) {
                y += 6;
            }
            y += quick ? TapTextLayout::estimate(m.text, f.text, inner)
                       : TapTextLayout::measure(m.text, f.text, inner);
        }
    }
    y += 2 + kMeta;
    const qreal bottom = 2 + std::ceil(y + 2 * kPadY);
    bool chip = false;
    for (const Reaction& r : m.reactions) {
        chip = chip || !r.emoji.isEmpty();
    }
    return chip ? int(std::ceil(bottom - 8 + kChipHeight)) + 2 : int(bottom + 2);
}

void MessageBubble::setUp(const Message& m, const BubbleInput& in, int rowWidth, int windowWidth) {
    const Fonts& f = fonts();
    id_ = m.id;
    signature_ = signature(m, in);
    rowWidth_ = rowWidth;
    windowWidth_ = windowWidth;
    input_ = in;
    const qreal outer =
        std::max<qreal>(80, std::min<qreal>(maxWidth(windowWidth), rowWidth - kFar - kNear));
    const qreal inner = outer - 2 * kPadX;

    notice_.clear();
    content_ = m.locked ? Content::locked : m.deleted ? Content::deleted : Content::normal;
    forwarded_ = false;
    mediaKind_ = Media::none;
    quoteTitle_.clear();
    quoteText_.clear();
    nameRect_ = noticeRect_ = forwardRect_ = quote_ = media_ = chipRect_ = QRectF();
    textAt_ = QPointF();
    hasText_ = false;
    picture_ = false;
    mediaUrl_.clear();
    duration_ = m.duration;

    qreal width = 0;
    qreal y = 0;
    name_ = in.group && !in.mine ? in.senderName : QString();
    if (!name_.isEmpty()) {
        const QFontMetricsF metrics(f.name);
        name_ = metrics.elidedText(name_, Qt::ElideRight, inner);
        nameRect_ = QRectF(0, y, metrics.horizontalAdvance(name_), 18);
        width = std::max(width, nameRect_.width());
        y += 18;
    }

    if (content_ != Content::normal) {
        notice_ = content_ == Content::locked
                      ? t(u"This message can't be read on this device."_s)
                      : t(in.mine ? u"You deleted this message"_s : u"This message was deleted"_s);
        const QFontMetricsF metrics(f.italic);
        const qreal textWidth = std::min(inner - 22, metrics.horizontalAdvance(notice_));
        notice_ = metrics.elidedText(notice_, Qt::ElideRight, textWidth);
        noticeRect_ = QRectF(0, y, textWidth + 22, 20);
        width = std::max(width, noticeRect_.width());
        y += 20;
    } else {
        forwarded_ = m.forwarded;
        if (forwarded_) {
            forwardRect_ = QRectF(0, y, 90, 18);
            width =
                std::max(width, QFontMetricsF(f.small).horizontalAdvance(t(u"Forwarded"_s)) + 20);
            y += 18;
        }
        if (m.replyTo) {
            quoteTitle_ = m.replyTo->sender;
            quoteColour_ = nameColour(m.replyTo->sender);
            const qreal qWidth = std::min<qreal>(inner, 260);
            quoteText_ = twoLines(previewText(m.replyTo->kind, m.replyTo->text, m.replyTo->deleted),
                                  f.quote, qWidth - 16);
            const bool twoRows = QFontMetricsF(f.quote).horizontalAdvance(quoteText_) > qWidth - 16;
            const qreal qHeight = 8 + 16 + (twoRows ? 36 : 18) + 4;
            const qreal natural =
                std::max(QFontMetricsF(f.quoteTitle).horizontalAdvance(quoteTitle_),
                         QFontMetricsF(f.quote).horizontalAdvance(quoteText_)) +
                20;
            quote_ = QRectF(0, y, std::min(qWidth, std::max<qreal>(natural, 120)), qHeight);
            width = std::max(width, quote_.width());
            y += qHeight + 4;
        }
        // The media part.
        const bool textKind = m.kind == MessageKind::text;
        if (m.pending && !textKind && !m.localPath && m.mediaUrl.isEmpty()) {
            mediaKind_ = Media::pendingName;
            mediaLine_ = m.mediaName;
        } else if (!m.mediaUrl.isEmpty()) {
            mediaUrl_ = m.mediaUrl;
            if (m.kind == MessageKind::image) {
                mediaKind_ = Media::image;
                picture_ = true;
                pictureKey_ = in.secret ? u"si"_s + QString::number(m.id) : m.mediaUrl;
                media_ = QRectF(0, y, std::clamp<qreal>(inner, 120, 260), 200);
            } else if (m.kind == MessageKind::video) {
                mediaKind_ = Media::video;
                mediaLine_ = u"🎥 "_s + (m.duration >= 1 ? mmss(m.duration) : QString()) + u' ' +
                             sizeLabel(m.mediaSize);
                media_ = QRectF(0, y, 240, 150);
            } else if (m.kind == MessageKind::audio) {
                mediaKind_ = Media::audio;
                mediaLine_ = mmss(m.duration);
                media_ = QRectF(0, y, 240, 44);
            } else {
                mediaKind_ = Media::document;
                const qsizetype dot = m.mediaName.lastIndexOf(u'.');
                const QString ext = (dot >= 0 ? m.mediaName.mid(dot + 1) : m.mediaName).toUpper();
                mediaSub_ = ext + u" · "_s + sizeLabel(m.mediaSize);
                mediaLine_ = twoLines(m.mediaName, f.docName, 250 - 80);
                media_ = QRectF(0, y, 250, 60);
            }
        } else if (m.pending && !textKind && m.localPath) {
            mediaKind_ = Media::sending;
            mediaLine_ = t(u"Sending"_s) + u' ' + m.mediaName;
        }
        if (mediaKind_ == Media::pendingName || mediaKind_ == Media::sending) {
            const QFontMetricsF metrics(f.quote);
            mediaLine_ = metrics.elidedText(mediaLine_, Qt::ElideRight, inner - 24);
            media_ = QRectF(0, y, metrics.horizontalAdvance(mediaLine_) + 24, 24);
        }
        if (mediaKind_ != Media::none) {
            width = std::max(width, media_.width());
            y += media_.height();
        }
        hasText_ = !m.text.isEmpty() && !m.isSystem();
        if (hasText_) {
            if (!m.mediaUrl.isEmpty() || m.localPath) {
                y += 6;
            }
            text_.setText(m.text, f.text);
            const QSizeF size = text_.layOut(inner);
            textAt_ = QPointF(0, y);
            width = std::max(width, text_.naturalWidth());
            y += size.height();
        }
    }

    // Meta row: star, "edited", time, ticks.
    starred_ = m.starred;
    ticks_ = in.mine && !m.deleted;
    meta_ = (m.edited && !m.deleted ? t(u"edited"_s) + u' ' : QString()) + clockOf(m.createdAt);
    qreal metaWidth = QFontMetricsF(f.meta).horizontalAdvance(meta_);
    if (starred_) {
        metaWidth += 14;
    }
    if (ticks_) {
        metaWidth += 4 + Ticks::width(in.tick, 16);
    }
    y += 2;
    metaRect_ = QRectF(0, y, metaWidth, kMeta);
    width = std::max(width, metaWidth);
    y += kMeta;

    // Frame and final positions.
    const qreal frameWidth = std::ceil(width + 2 * kPadX);
    const qreal frameHeight = std::ceil(y + 2 * kPadY);
    const qreal left = in.mine ? rowWidth - kNear - frameWidth : kNear;
    frame_ = QRectF(left, 2, frameWidth, frameHeight);
    framePath_ = bubblePath(frame_.adjusted(0.5, 0.5, -0.5, -0.5), in.mine);
    const QPointF shift(left + kPadX, 2 + kPadY);
    nameRect_.translate(shift);
    noticeRect_.translate(shift);
    forwardRect_.translate(shift);
    quote_.translate(shift);
    media_.translate(shift);
    textAt_ += shift;
    metaRect_ = QRectF(frame_.right() - kPadX - metaRect_.width(), metaRect_.top() + shift.y(),
                       metaRect_.width(), kMeta);

    chip_.clear();
    qint64 total = 0;
    for (const Reaction& r : m.reactions) {
        chip_ += r.emoji;
        total += r.count;
    }
    if (!chip_.isEmpty() && total >= 2) {
        chip_ += u' ' + QString::number(total);
    }
    height_ = int(frame_.bottom() + (chip_.isEmpty() ? 2 : 14));
    if (!chip_.isEmpty()) {
        const qreal chipWidth = QFontMetricsF(f.chip).horizontalAdvance(chip_) + 16;
        const qreal x = in.mine ? frame_.right() - 18 - chipWidth : frame_.left() + 18;
        chipRect_ = QRectF(x, frame_.bottom() - 8, chipWidth, kChipHeight);
        height_ = int(std::ceil(chipRect_.bottom())) + 2;
    }
}

QRect MessageBubble::bounds() const {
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
    const QColor fg = textColour(input_);
    const QColor meta = metaColour(input_);
    const QColor edge = QColor::fromRgba(input_.mine ? kGreen : kCyan);
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);

    // Frame.
    p.setPen(
        QPen(withOpacity(edge, input_.highlighted ? 0.95 : 0.22), input_.highlighted ? 2.0 : 1.0));
    p.setBrush(input_.mine
                   ? ownBrush()
                   : QBrush(input_.dark ? QColor::fromRgba(kOtherDark) : QColor(Qt::white)));
    p.drawPath(framePath_);

    if (!name_.isEmpty()) {
        p.setFont(f.name);
        p.setPen(nameColour(input_.senderName.isEmpty() ? name_ : input_.senderName));
        p.drawText(nameRect_, Qt::AlignLeft | Qt::AlignVCenter, name_);
    }

    if (content_ != Content::normal) {
        paintChatIcon(p, content_ == Content::locked ? ChatIcon::lock : ChatIcon::blocked,
                      QRectF(noticeRect_.left(), noticeRect_.top() + 2, 16, 16), meta);
        p.setFont(f.italic);
        p.setPen(meta);
        p.drawText(noticeRect_.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, notice_);
    } else {
        if (forwarded_) {
            paintChatIcon(p, ChatIcon::forward,
                          QRectF(forwardRect_.left(), forwardRect_.top() + 3, 12, 12), meta);
            p.setFont(f.small);
            p.setPen(meta);
            p.drawText(forwardRect_.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       t(u"Forwarded"_s));
        }
        if (!quoteTitle_.isEmpty() || quote_.height() > 0) {
            if (quote_.height() > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(input_.mine ? QColor(0, 0, 0, 50) : withOpacity(theme.onSurface, 0.06));
                p.drawRoundedRect(quote_, 8, 8);
                p.setBrush(quoteColour_);
                p.drawRect(QRectF(quote_.left(), quote_.top() + 2, 3, quote_.height() - 4));
                p.setFont(f.quoteTitle);
                p.setPen(quoteColour_);
                p.drawText(QRectF(quote_.left() + 10, quote_.top() + 4, quote_.width() - 14, 16),
                           Qt::AlignLeft | Qt::AlignVCenter, quoteTitle_);
                p.setFont(f.quote);
                p.setPen(withOpacity(fg, 0.8));
                p.drawText(QRectF(quote_.left() + 10, quote_.top() + 22, quote_.width() - 14,
                                  quote_.height() - 24),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, quoteText_);
            }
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
                p.setBrush(QColor(0, 0, 0, 60));
                p.drawRoundedRect(media_, 10, 10);
                if (picture && !picture->isNull()) {
                    // Cover the box: scale to fill, crop the overflow.
                    const QSizeF box = media_.size();
                    const QSizeF img = picture->size();
                    const qreal scale =
                        std::max(box.width() / img.width(), box.height() / img.height());
                    const QSizeF part(box.width() / scale, box.height() / scale);
                    const QRectF source(QPointF((img.width() - part.width()) / 2,
                                                (img.height() - part.height()) / 2),
                                        part);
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
                p.setBrush(QColor(5, 10, 20));
                p.drawRoundedRect(media_, 10, 10);
                p.setBrush(QColor(255, 255, 255, 40));
                p.drawEllipse(media_.center(), 26, 26);
                paintChatIcon(p, ChatIcon::play,
                              QRectF(media_.center() - QPointF(16, 16), QSizeF(32, 32)), Qt::white);
                p.setFont(f.meta);
                p.setPen(Qt::white);
                p.drawText(
                    QRectF(media_.left() + 10, media_.bottom() - 24, media_.width() - 20, 20),
                    Qt::AlignLeft | Qt::AlignVCenter, mediaLine_);
                break;
            case Media::audio: {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(edge, 0.25));
                p.drawEllipse(QRectF(media_.left(), media_.top() + 4, 36, 36));
                paintChatIcon(p, ChatIcon::play,
                              QRectF(media_.left() + 8, media_.top() + 12, 20, 20), fg);
                p.setBrush(withOpacity(fg, 0.35));
                p.drawRoundedRect(
                    QRectF(media_.left() + 46, media_.center().y() - 2, media_.width() - 96, 4), 2,
                    2);
                p.setFont(f.meta);
                p.setPen(meta);
                p.drawText(QRectF(media_.right() - 44, media_.top(), 44, media_.height()),
                           Qt::AlignRight | Qt::AlignVCenter, mediaLine_);
                break;
            }
            case Media::document: {
                p.setPen(Qt::NoPen);
                p.setBrush(input_.mine ? QColor(0, 0, 0, 50) : withOpacity(theme.onSurface, 0.06));
                p.drawRoundedRect(media_, 10, 10);
                paintChatIcon(p, ChatIcon::document,
                              QRectF(media_.left() + 8, media_.top() + 14, 30, 30),
                              input_.mine ? QColor(Qt::white) : QColor::fromRgba(kCyan));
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
            text_.draw(p, textAt_, fg, input_.mine ? QColor(Qt::white) : QColor::fromRgba(kCyan),
                       selection);
        }
    }

    // Meta row.
    qreal x = metaRect_.left();
    if (starred_) {
        paintChatIcon(p, ChatIcon::star, QRectF(x, metaRect_.top() + 2, 12, 12),
                      QColor::fromRgba(kAmber));
        x += 14;
    }
    p.setFont(f.meta);
    p.setPen(meta);
    const qreal textWidth = metaRect_.width() - (x - metaRect_.left()) -
                            (ticks_ ? 4 + Ticks::width(input_.tick, 16) : 0);
    p.drawText(QRectF(x, metaRect_.top(), textWidth, kMeta), Qt::AlignLeft | Qt::AlignVCenter,
               meta_);
    if (ticks_) {
        Ticks::paint(p, QPointF(metaRect_.right() - Ticks::width(input_.tick, 16), metaRect_.top()),
                     input_.tick, 16);
    }

    if (!chip_.isEmpty()) {
        p.setPen(QPen(withOpacity(edge, 0.5), 1));
        p.setBrush(input_.dark ? QColor(0x0B, 0x12, 0x24) : QColor(Qt::white));
        p.drawRoundedRect(chipRect_, kChipHeight / 2, kChipHeight / 2);
        p.setFont(f.chip);
        p.setPen(theme.onSurface);
        p.drawText(chipRect_, Qt::AlignCenter, chip_);
    }
    p.restore();
}

MessageBubble::Hit MessageBubble::hitTest(QPointF point) const {
    Hit hit;
    if (!chip_.isEmpty() && chipRect_.contains(point)) {
        hit.part = Part::reactions;
        return hit;
    }
    if (!frame_.contains(point)) {
        return hit;
    }
    hit.part = Part::body;
    if (content_ != Content::normal) {
        return hit;
    }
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
    if (mediaKind_ == Media::document && media_.contains(point)) {
        hit.part = Part::document;
        return hit;
    }
    if (hasText_) {
        const QPointF local = point - textAt_;
        const QSizeF size = text_.size();
        if (local.y() >= 0 && local.y() <= size.height() && local.x() >= 0 &&
            local.x() <= std::max(size.width(), frame_.width() - 2 * kPadX)) {
            hit.position = text_.positionAt(local);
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
