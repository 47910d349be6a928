#include "ui/metrics.h"
#include "ui/theme.h"
#include "ui/theme_css.h"

namespace tovio {

// Rules of the call page: its texts stand on the dark call page in both themes.
QString callStyleSheet(const HudTheme& t) {
    return QStringLiteral(
               "QLabel[role=\"callName\"] { color: %1; font-size: %2; font-weight: bold; }\n"
               "QLabel[role=\"callStatus\"] { color: %3; font-size: %4; }\n"
               "QLabel[role=\"callNotice\"] { color: %3; font-size: %5; }\n")
        .arg(css::colour(t.onCall), css::px(metrics::kCallNamePx),
             css::colour(withOpacity(t.onCall, 0.8)), css::px(metrics::kCallStatusPx),
             css::px(metrics::kCallNoticePx));
}

}  // namespace tovio
