#include "ui/metrics.h"
#include "ui/theme.h"
#include "ui/theme_css.h"

namespace tovio {

// Rules of the status pages: white text and icons over an update or a status colour, the text
// composer's borderless field and its round send button.
QString statusStyleSheet(const HudTheme& t) {
    return QStringLiteral(
               "QWidget[kind=\"statusPage\"] QLabel { color: %1; background: transparent; }\n"
               "QToolButton[kind=\"statusIcon\"] { background: transparent; border: none; "
               "color: %1; padding: 6px; border-radius: %5; }\n"
               "QToolButton[kind=\"statusIcon\"]:hover, QToolButton[kind=\"statusIcon\"]:focus "
               "{ background: %2; }\n"
               "QPlainTextEdit[kind=\"statusEditor\"] { background: transparent; border: none; "
               "color: %1; font-size: %3; font-weight: 700; selection-background-color: %2; }\n"
               "QPushButton[kind=\"statusSend\"] { background: %4; border: none; "
               "border-radius: %6; }\n"
               "QPushButton[kind=\"statusSend\"]:disabled { background: %2; }\n"
               "QPushButton[kind=\"statusSend\"]:focus { border: 2px solid %1; }\n")
        .arg(css::colour(t.onStatus), css::colour(withOpacity(t.onStatus, 0.18)),
             css::px(metrics::kStatusComposerPx), css::colour(t.accent),
             css::px(metrics::kRadiusIconButton), css::px(metrics::kStatusSendButton / 2));
}

}  // namespace tovio
