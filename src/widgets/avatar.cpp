#include "widgets/avatar.h"

#include <QPainter>
#include <QStaticText>
#include <QStringList>

#include "app/theme.h"

namespace tovio {

QString initialsOf(const QString& title) {
    const QStringList words = title.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString letters;
    for (const auto& word : words) {
        // Whole characters, so a letter outside the basic plane is never cut in half.
        const auto first = word.left(word.at(0).isHighSurrogate() ? 2 : 1);
        letters += first.toUpper();
        if (letters.size() >= 2 || words.size() == 1) {
            break;
        }
    }
    return letters.isEmpty() ? QStringLiteral("?") : letters;
}

namespace {

// The circle and group ring; returns the font of the initials.
const QFont& paintDisc(QPainter& p, const QRectF& rect, const QString& title, bool group) {
    static const QRgb kColours[] = {0xFF1F8A70, 0xFF3C6E9F, 0xFF7B4FA3, 0xFFB5573B,
                                    0xFF2F7F8F, 0xFF8F6B1F, 0xFF5A6FB0, 0xFF9C3F6B};
    static const QList<QBrush> brushes = [] {
        QList<QBrush> all;
        for (QRgb colour : kColours) {
            all.append(QBrush(QColor(colour)));
        }
        return all;
    }();
    static const QPen ring(withOpacity(QColor(hud::kCyan), 0.7), 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brushes[qHash(title) % brushes.size()]);
    p.drawEllipse(rect);
    if (group) {
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(rect.adjusted(1, 1, -1, -1));
    }
    // One font per size, shared by every avatar of that size.
    static QFont font;
    static int fontPixels = 0;
    const int pixels = static_cast<int>(rect.height() * 0.38);
    if (pixels != fontPixels) {
        font = QFont();
        font.setPixelSize(pixels);
        font.setBold(true);
        fontPixels = pixels;
    }
    return font;
}

void paintDot(QPainter& p, const QRectF& rect, bool online) {
    if (online) {
        static const QBrush accent{QColor(hud::kAccent)};
        const qreal d = rect.width() * 0.26;
        const QRectF dot(rect.right() - d, rect.bottom() - d, d, d);
        static QPen edge(currentTheme().surface, 2);
        if (edge.color() != currentTheme().surface) {
            edge.setColor(currentTheme().surface);
        }
        p.setPen(edge);
        p.setBrush(accent);
        p.drawEllipse(dot);
    }
}

}  // namespace

void paintAvatar(QPainter& p, const QRectF& rect, const QString& initials, const QString& title,
                 bool group, bool online) {
    p.save();
    p.setFont(paintDisc(p, rect, title, group));
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, initials);
    paintDot(p, rect, online);
    p.restore();
}

void paintAvatar(QPainter& p, const QRectF& rect, QStaticText& initials, const QString& title,
                 bool group, bool online) {
    // Leaves pen, brush, font and antialiasing changed: lists set their own before each part.
    const QFont& font = paintDisc(p, rect, title, group);
    if (initials.text().isEmpty()) {
        // Not laid out yet: done once per row.
        initials.setText(initialsOf(title));
        initials.setTextFormat(Qt::PlainText);
        initials.prepare(QTransform(), font);
    }
    p.setFont(font);
    static const QPen white{Qt::white};
    p.setPen(white);
    const QSizeF size = initials.size();
    p.drawStaticText(
        QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2),
        initials);
    paintDot(p, rect, online);
}

}  // namespace tovio
