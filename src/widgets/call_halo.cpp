/*
 * Shows an avatar centred in a fixed square with a filled accent circle behind it. setRinging and
 * setPulse only store two fields, and spacing and opacity turn them into the circle's radius and
 * alpha when painting.
 */
#include "widgets/call_halo.h"

#include <QPainter>
#include <algorithm>

#include "ui/metrics.h"
#include "ui/theme.h"
#include "widgets/avatar.h"

namespace tovio {

namespace {

constexpr qreal kHaloPeak = 0.25;
// Room for the avatar plus the widest halo on each side, so the square never has to grow while the
// halo pulses.
constexpr int kSide =
    metrics::kCallAvatar + 2 * (metrics::kCallHaloSpacing + metrics::kCallHaloPulse);

}  // namespace

CallHalo::CallHalo(QWidget* parent)
    : QWidget(parent), avatar_(new Avatar(metrics::kCallAvatar, this)) {
    setFixedSize(kSide, kSide);
    const int inset = (kSide - metrics::kCallAvatar) / 2;
    avatar_->move(inset, inset);
}

void CallHalo::setPerson(const QString& avatarUrl, const QString& name) {
    avatar_->set(avatarUrl, name, false, false, true);
}

void CallHalo::setRinging(bool ringing) {
    if (ringing_ == ringing) {
        return;
    }
    ringing_ = ringing;
    update();
}

void CallHalo::setPulse(qreal pulse) {
    pulse_ = std::clamp<qreal>(pulse, 0, 1);
    if (ringing_) {
        update();
    }
}

qreal CallHalo::spacing() const {
    return metrics::kCallHaloSpacing + (ringing_ ? metrics::kCallHaloPulse * pulse_ : 0);
}

qreal CallHalo::opacity() const {
    return ringing_ ? (1 - pulse_) * kHaloPeak : 0;
}

void CallHalo::paintEvent(QPaintEvent*) {
    const qreal alpha = opacity();
    // Nothing is painted when the call is not ringing or when pulse has reached 1. At pulse 0.5
    // the alpha is 0.5 × 0.25 = 0.125.
    if (alpha <= 0) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = metrics::kCallAvatar / 2.0 + spacing();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(currentTheme().accent, alpha));
    p.drawEllipse(QRectF(rect()).center(), radius, radius);
}

}  // namespace tovio
