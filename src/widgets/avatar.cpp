#include "widgets/avatar.h"

#include <QPainter>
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

void paintAvatar(QPainter& p, const QRectF& rect, const QString& initials, const QString& title,
                 bool group, bool online) {
    static const QRgb kColours[] = {0xFF1F8A70, 0xFF3C6E9F, 0xFF7B4FA3, 0xFFB5573B,
                                    0xFF2F7F8F, 0xFF8F6B1F, 0xFF5A6FB0, 0xFF9C3F6B};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor base(kColours[qHash(title) % std::size(kColours)]);
    p.setBrush(base);
    p.drawEllipse(rect);
    if (group) {
        p.setPen(QPen(withOpacity(QColor(hud::kCyan), 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(rect.adjusted(1, 1, -1, -1));
    }
    QFont font = p.font();
    font.setPixelSize(static_cast<int>(rect.height() * 0.38));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, initials);
    if (online) {
        const qreal d = rect.width() * 0.26;
        const QRectF dot(rect.right() - d, rect.bottom() - d, d, d);
        p.setPen(QPen(currentTheme().surface, 2));
        p.setBrush(QColor(hud::kAccent));
        p.drawEllipse(dot);
    }
    p.restore();
}

}  // namespace tovio
