/*
 * Paints round avatars. The base is a gradient disc holding either a group mark or a first
 * grapheme; a circular picture from ImageCache covers it once loaded, and an online dot goes on
 * top. The letter font is cached per pixel size, and the dot and letter pens are cached per theme
 * generation, in function statics. The Avatar widget keeps its inputs and recomputes the initials
 * on each change. It asks the cache for the picture and repaints when the cache reports that its
 * url loaded.
 */
#include "widgets/avatar.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextBoundaryFinder>

#include "ui/theme.h"
#include "widgets/image_cache.h"

namespace tovio {

QString initialsOf(const QString& title) {
    const QString name = title.trimmed();
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    // One user-perceived character: a letter with its accents, or an emoji of several code points.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The first grapheme boundary gives the length of the first character, for example 2 for a
    // letter followed by a combining accent. When the finder reports no boundary, the whole name
    // is used.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size()).toUpper();
}

namespace {

// Two heads and shoulders in the brand green, `size` wide, centred in `rect`.
void paintGroupMark(QPainter& p, const QRectF& rect) {
    // The mark fills 55% of the disc: a 40-pixel disc gives a 22-pixel box centred on the disc.
    const qreal s = rect.width() * 0.55;
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(currentTheme().brand);
    // Each figure is a head circle over a half-disc of shoulders. A smaller scale shrinks both and
    // moves the head's top down, so the smaller figure sits lower.
    const auto person = [&p, &box](qreal cx, qreal scale) {
        const qreal head = box.width() * 0.26 * scale;
        const qreal top = box.top() + box.height() * (0.5 - 0.38 * scale);
        p.drawEllipse(QRectF(cx - head / 2, top, head, head));
        const qreal w = box.width() * 0.5 * scale;
        QPainterPath body;
        const QRectF shoulders(cx - w / 2, top + head * 1.15, w, w * 0.9);
        body.moveTo(shoulders.left(), shoulders.bottom() - w * 0.45);
        body.arcTo(shoulders.adjusted(0, 0, 0, 0), 180, -180);
        body.lineTo(shoulders.right(), shoulders.top() + w * 0.45);
        body.closeSubpath();
        p.drawPath(body);
    };
    // One figure is full size at 34% across the box, the other is 80% size at 72%, both in the
    // brand colour.
    person(box.left() + box.width() * 0.34, 1.0);
    person(box.left() + box.width() * 0.72, 0.8);
}

// The base disc (and the group mark); returns the font of the letter.
const QFont& paintDisc(QPainter& p, const QRectF& rect, bool group) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    const HudTheme& theme = currentTheme();
    fill.setColorAt(0, withOpacity(theme.brand, 0.22));
    fill.setColorAt(1, withOpacity(theme.secondary, 0.16));
    p.setBrush(fill);
    p.drawEllipse(rect);
    if (group) {
        paintGroupMark(p, rect);
    }
    // One font per size, shared by every avatar of that size.
    static QFont font;
    static int fontPixels = 0;
    // The letter is 42% of the disc height and at least 1 pixel: a 48-pixel disc gives a 20-pixel
    // font.
    const int pixels = std::max(1, static_cast<int>(rect.height() * 0.42));
    // Only one size is kept: the font is rebuilt whenever a call asks for a different size than
    // the previous call did.
    if (pixels != fontPixels) {
        font = QFont();
        font.setPixelSize(pixels);
        font.setWeight(QFont::Black);
        fontPixels = pixels;
    }
    return font;
}

void paintDot(QPainter& p, const QRectF& rect, bool online) {
    if (online) {
        const HudTheme& theme = currentTheme();
        // Made again after a theme switch only: lists paint many dots.
        static quint64 made = ~quint64(0);
        static QBrush dotFill;
        static QPen halo;
        static QPen edge;
        if (made != themeGeneration()) {
            made = themeGeneration();
            dotFill = QBrush(theme.online);
            halo = QPen(withOpacity(theme.online, 0.25), 5);
            edge = QPen(theme.window, 2);
        }
        // The dot is 28% of the avatar width, placed in the bottom-right corner: a 40-pixel avatar
        // gets an 11.2-pixel dot.
        const qreal d = rect.width() * 0.28;
        const QRectF dot(rect.right() - d, rect.bottom() - d, d, d);
        p.setRenderHint(QPainter::Antialiasing);
        // The wide translucent halo is stroked first. The same ellipse is then drawn with a
        // window-coloured edge and a solid fill, so the edge parts the dot from what lies under
        // it.
        p.setPen(halo);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
        p.setPen(edge);
        p.setBrush(dotFill);
        p.drawEllipse(dot);
    }
}

const QPen& letterPen() {
    static quint64 made = ~quint64(0);
    static QPen pen;
    if (made != themeGeneration()) {
        made = themeGeneration();
        pen = QPen(currentTheme().brand);
    }
    return pen;
}

}  // namespace

bool paintAvatarPicture(QPainter& p, const QRectF& rect, const QString& url) {
    if (url.isEmpty()) {
        return false;
    }
    auto& cache = ImageCache::instance();
    // The round picture is asked for in device pixels, so a 40-pixel rect on a 2x screen requests
    // an 80-pixel image. Without a paint device the ratio is 1.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = cache.round(url, qRound(rect.width() * ratio));
    // A null pixmap means the picture is not cut yet. The load is requested and the caller paints
    // the base disc in its place.
    if (picture.isNull()) {
        cache.request(url);
        return false;
    }
    p.drawPixmap(rect, picture, QRectF(picture.rect()));
    return true;
}

void paintAvatar(QPainter& p, const QRectF& rect, const QString& initials, const QString& title,
                 bool group, bool online, const QString& url) {
    Q_UNUSED(title);
    p.save();
    // Groups get the mark and no letter. The initials passed in are drawn as given, with painter
    // state saved and restored around the whole avatar.
    if (!paintAvatarPicture(p, rect, url)) {
        const QFont& font = paintDisc(p, rect, group);
        if (!group) {
            p.setFont(font);
            p.setPen(letterPen());
            p.drawText(rect, Qt::AlignCenter, initials);
        }
    }
    paintDot(p, rect, online);
    p.restore();
}

void paintAvatar(QPainter& p, const QRectF& rect, QStaticText& initials, const QString& title,
                 bool group, bool online, const QString& url) {
    // Leaves pen, brush, font and antialiasing changed: lists set their own before each part.
    if (!paintAvatarPicture(p, rect, url)) {
        const QFont& font = paintDisc(p, rect, group);
        if (!group) {
            // An empty text marks initials not laid out yet. Preparing them once with the letter
            // font means later paints only draw.
            if (initials.text().isEmpty()) {
                // Not laid out yet: done once per row.
                initials.setText(initialsOf(title));
                initials.setTextFormat(Qt::PlainText);
                initials.prepare(QTransform(), font);
            }
            p.setFont(font);
            p.setPen(letterPen());
            const QSizeF size = initials.size();
            // drawStaticText takes a top-left point rather than a rect, so the text is centred by
            // its measured size.
            p.drawStaticText(QPointF(rect.center().x() - size.width() / 2,
                                     rect.center().y() - size.height() / 2),
                             initials);
        }
    }
    paintDot(p, rect, online);
}

Avatar::Avatar(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // Each widget hears every load and repaints only when the loaded key is its own url.
    connect(&ImageCache::instance(), &ImageCache::loaded, this, [this](const QString& key) {
        if (key == url_) {
            update();
        }
    });
}

void Avatar::set(const QString& url, const QString& name, bool group, bool online, bool ring) {
    // Unchanged input returns early, so repeated calls start no new request and no repaint.
    if (url == url_ && name == name_ && group == group_ && online == online_ && ring == ring_) {
        return;
    }
    url_ = url;
    name_ = name;
    initials_ = initialsOf(name);
    group_ = group;
    online_ = online;
    ring_ = ring;
    ImageCache::instance().request(url_);
    update();
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF circle(rect());
    // With a ring, the picture shrinks by the ring and the gap on each side: a 48-pixel widget
    // leaves a 39-pixel circle (48 - 2×2.5 - 2×2).
    if (ring_) {
        // A 2.5-pixel green-cyan ring with a soft glow, parted from the picture by the page.
        constexpr qreal kRing = 2.5;
        constexpr qreal kGap = 2;
        const QRectF ring = circle.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2);
        p.setBrush(Qt::NoBrush);
        const HudTheme& theme = currentTheme();
        p.setPen(QPen(withOpacity(theme.brand, 0.18), kRing + 3));
        p.drawEllipse(ring);
        QConicalGradient sweep(circle.center(), 90);
        sweep.setColorAt(0, theme.brand);
        sweep.setColorAt(0.5, theme.secondary);
        sweep.setColorAt(1, theme.brand);
        p.setPen(QPen(QBrush(sweep), kRing));
        p.drawEllipse(ring);
        const QRectF gap = circle.adjusted(kRing, kRing, -kRing, -kRing);
        p.setPen(Qt::NoPen);
        // Filling the inner circle with the window colour covers the glow's inner spill. Insetting
        // the picture 2 more pixels then leaves a page-coloured gap.
        p.setBrush(currentTheme().window);
        p.drawEllipse(gap);
        circle = gap.adjusted(kGap, kGap, -kGap, -kGap);
    }
    // The inner avatar is painted without its dot. The dot goes on the full widget rect, so it
    // sits at the widget's corner over the ring.
    paintAvatar(p, circle, initials_, name_, group_, false, url_);
    paintDot(p, QRectF(rect()), online_);
}

}  // namespace tovio
