#pragma once

#include <QString>

namespace tovio {

// The zoom view's limits: content grows up to four times; the badge and panning appear above
// 1.01 times.
inline constexpr double velkZoomMaxScale = 4.0;
inline constexpr double velkZoomShownAbove = 1.01;

// Whether a change of scale from `shown` to `next` is large enough to redraw (above 0.01).
bool velkZoomScaleChanged(double shown, double next);
// The badge text at `scale` ("150%  →  100%"), or the empty text when no badge is shown.
QString velkZoomBadgeText(double scale);

}  // namespace tovio
