/*
 * Shared pieces for loading and empty pages and for count badges. It provides a spinning arc, a
 * page that centres one, a placeholder with an icon, text and an optional button, and pill
 * painting with theme brushes cached between calls.
 */
#include "widgets/common.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAccessibleName(t(QStringLiteral("Loading")));
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Each 50 ms tick turns the arc 30 degrees, so a full turn takes 12 ticks, or 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    // The timer runs only while the spinner is shown.
    timer_.start(50);
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is a tenth of the size but at least 2 pixels, so the 36-pixel spinner gets 3.6. The
    // rect is inset by the pen width so the stroke stays inside.
    const qreal width = std::max(2.0, size_ / 10.0);
    p.setPen(QPen(currentTheme().accent, width, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(width, width, -width, -width);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; negating the angle makes the
    // 270-degree arc travel clockwise.
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

QWidget* centredSpinner(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new Spinner(36), 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

EmptyState::EmptyState(Icon icon, const QString& text, const QString& action, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(metrics::kSpaceXl, metrics::kSpaceXxl, metrics::kSpaceXl,
                               metrics::kSpaceXxl);
    layout->addStretch();
    layout->addWidget(new IconLabel(makeIcon(icon, &HudTheme::muted), metrics::kPlaceholderIcon));
    layout->addSpacing(metrics::kSpaceM);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setProperty("role", "muted");
    layout->addWidget(label_);
    // The button and the spacing above it exist only when an action text is given; a click emits
    // actionTriggered.
    if (!action.isEmpty()) {
        layout->addSpacing(metrics::kSpaceL);
        button_ = new QPushButton(action);
        button_->setProperty("kind", "filled");
        button_->setAccessibleName(action);
        connect(button_, &QPushButton::clicked, this, &EmptyState::actionTriggered);
        layout->addWidget(button_, 0, Qt::AlignCenter);
    }
    layout->addStretch();
}

qreal pillWidth(const QFontMetricsF& metrics, const QString& text) {
    // At least the line height plus 4, or the text's advance with 6 pixels on each side: height 16
    // and advance 21 give 33.
    return std::max(metrics.height() + 4, metrics.horizontalAdvance(text) + 12);
}

void paintPill(QPainter& p, const QRectF& rect, const QString& text, bool grey) {
    // Brushes of the theme in use, made again after a switch.
    static quint64 made = ~quint64(0);
    static QBrush greyFill;
    static QBrush glowFill;
    static QBrush brandFill;
    const HudTheme& theme = currentTheme();
    // made holds the theme generation the brushes were built for; any change rebuilds all three.
    if (made != themeGeneration()) {
        made = themeGeneration();
        greyFill = QBrush(theme.greyBadge);
        glowFill = QBrush(withOpacity(theme.brand, 0.08));
        brandFill = QBrush(theme.brand);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radius = rect.height() / 2;
    if (grey) {
        p.setBrush(greyFill);
    } else {
        // A soft glow under the accent pill.
        p.setBrush(glowFill);
        // Three rings, 3, 2 and 1 pixels outside the pill, each at 8% opacity, overlap so the glow
        // grows stronger towards the pill. The radius grows with the offset to keep the ends
        // concentric.
        for (int i = 3; i >= 1; --i) {
            p.drawRoundedRect(rect.adjusted(-i, -i, i, i), radius + i, radius + i);
        }
        p.setBrush(brandFill);
    }
    p.drawRoundedRect(rect, radius, radius);
    if (!text.isEmpty()) {
        p.setPen(grey ? theme.onGreyBadge : theme.onBrand);
        p.drawText(rect, Qt::AlignCenter, text);
    }
}

QString badgeText(qint64 count) {
    // Counts of 100 and above show as "99+"; 99 shows as "99".
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace tovio
