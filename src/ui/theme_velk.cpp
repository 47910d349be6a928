/*
 * Builds the style sheet text for the zoom badge, the strip and popup placements and their
 * buttons, pills, badges and the offer frame, taking colours from the theme's roles and sizes from
 * the metrics. The text is one literal whose placeholders are filled in two chained arg calls.
 */
#include "ui/metrics.h"
#include "ui/theme.h"
#include "ui/theme_css.h"

namespace tovio {

// Rules of the zoom badge, the placements, the apps and help pages and the share sheet.
QString velkStyleSheet(const HudTheme& t) {
    // The first arg call fills %1 to %9, with %6 (surface) used by both placements. The second
    // fills the placeholders still left, lowest number first: %10 gets chip and so on up to %17
    // for onSnack. The badge radius is half of kVelkBadge, so a badge as tall as that size has
    // fully round ends.
    return QStringLiteral(
               "QPushButton#velk-zoom-reset { background: %1; color: %2; border: none; "
               "border-radius: %3; padding: %4 %5; font-weight: 600; }\n"
               "QWidget[velkPlace=\"strip\"] { background: %6; }\n"
               "QWidget[velkPlace=\"popup\"] { background: %6; border-radius: %7; }\n"
               "QPushButton[velkPlaceButton=\"onFill\"] { background: %8; color: %9; "
               "border: none; }\n"
               "QLabel[velkPill=\"true\"] { background: %10; border-radius: %11; "
               "padding: 0 6px; }\n"
               "QLabel[velkBadge=\"true\"] { background: %12; color: %13; border-radius: %14; "
               "font-size: 10px; font-weight: 700; padding: 0 4px; }\n"
               "QFrame#velkOffer { background: %15; border-radius: %16; }\n"
               "QFrame#velkOffer QLabel { color: %17; }\n")
        .arg(css::colour(t.zoomBadge), css::colour(t.onZoomBadge), css::px(metrics::kZoomBadgeIcon),
             css::px(metrics::kZoomBadgePadY), css::px(metrics::kZoomBadgePadX),
             css::colour(t.surface), css::px(metrics::kPlacePopupRadius),
             css::colour(t.placeButton), css::colour(t.onPlaceButton))
        .arg(css::colour(t.chip), css::px(metrics::kVelkPillRadius), css::colour(t.brand),
             css::colour(t.onBrand), css::px(metrics::kVelkBadge / 2), css::colour(t.snack),
             css::px(metrics::kRadiusField), css::colour(t.onSnack));
}

}  // namespace tovio
