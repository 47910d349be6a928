/*
 * Decides whether a zoom change needs redrawing and builds the badge text.
 */
#include "link/velk_zoom_scale.h"

#include <cmath>

namespace tovio {

bool velkZoomScaleChanged(double shown, double next) {
    return std::abs(next - shown) > 0.01;
}

QString velkZoomBadgeText(double scale) {
    // Written negated so a NaN scale also gets no badge.
    if (!(scale > velkZoomShownAbove)) {
        return {};
    }
    return QString::number(std::lround(scale * 100)) + QStringLiteral("%  →  100%");
}

}  // namespace tovio
