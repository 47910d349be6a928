// The conversation screen's part of the application style sheet: header, composer, secret-chat
// gate and the message actions sheet. Its widgets carry object names or properties; the colours
// come from the theme's roles and the sizes from ui/metrics.h.
#include "ui/metrics.h"
#include "ui/theme.h"
#include "ui/theme_css.h"

namespace tovio {

QString chatStyleSheet(const HudTheme& t) {
    using namespace metrics;
    QString sheet;
    // The header: the chat's name, the disappearing-message timer, the state line (in the
    // presence colour while someone is online or typing).
    sheet += QStringLiteral(
                 "QLabel#chatTitle { font-size: %1; font-weight: 700; }\n"
                 "QLabel#chatTimer { color: %2; font-size: %3; }\n"
                 "QLabel#chatSubtitle { color: %4; font-size: %3; }\n"
                 "QLabel#chatSubtitle[lively=\"true\"] { color: %5; }\n")
                 .arg(css::px(kChatTitlePx), css::colour(t.warning), css::px(kChatStatePx),
                      css::colour(t.muted), css::colour(t.online));
    // The composer: the notice in place of the bar, the reply/edit banner, the field and the
    // round send / record button.
    sheet += QStringLiteral(
                 "QPushButton#inputNotice { color: %1; }\n"
                 "QWidget#inputBanner { border-left: %2 solid %3; background: %4; }\n"
                 "QLabel#bannerTitle { color: %3; font-weight: 700; }\n"
                 "QPlainTextEdit#messageField { background: %5; border-radius: %6; "
                 "padding: %8 %9; }\n"
                 "QToolButton#mainButton { background: %3; border: none; border-radius: %7; }\n")
                 .arg(css::colour(t.muted), css::px(kComposerBannerBar), css::colour(t.accent),
                      css::colour(withOpacity(t.accent, 20 / 255.0)), css::colour(t.inputFill),
                      css::px(kComposerFieldRadius), css::px(kComposerSendButton / 2),
                      css::px(kComposerFieldPadV), css::px(kComposerFieldPadH));
    // The message actions sheet: amber and red tiles, the quick reactions (the given one marked).
    sheet += QStringLiteral(
                 "QPushButton[kind=\"sheetItem\"][tone=\"warning\"] { color: %1; }\n"
                 "QPushButton[kind=\"sheetItem\"][tone=\"danger\"] { color: %2; }\n"
                 "QPushButton[kind=\"reaction\"] { font-size: %3; border: none; "
                 "border-radius: %4; background: transparent; }\n"
                 "QPushButton[kind=\"reaction\"][given=\"true\"] { background: %5; }\n")
                 .arg(css::colour(t.warning), css::colour(t.danger), css::px(kReactionPx),
                      css::px(kReactionButton / 2), css::colour(withOpacity(t.accent, 60 / 255.0)));
    return sheet;
}

}  // namespace tovio
