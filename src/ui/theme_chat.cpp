// The conversation screen's part of the application style sheet: header, composer, secret-chat
// gate and the message actions sheet. Its widgets carry object names or properties; the colours
// come from the theme's roles and the sizes from ui/metrics.h.
#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

QString px(int size) {
    return QString::number(size) + QStringLiteral("px");
}

}  // namespace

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
                 .arg(px(kChatTitlePx), rgba(t.warning), px(kChatStatePx), rgba(t.muted),
                      rgba(t.online));
    // The composer: the notice in place of the bar, the reply/edit banner, the field and the
    // round send / record button.
    sheet += QStringLiteral(
                 "QPushButton#inputNotice { color: %1; }\n"
                 "QWidget#inputBanner { border-left: %2 solid %3; background: %4; }\n"
                 "QLabel#bannerTitle { color: %3; font-weight: 700; }\n"
                 "QPlainTextEdit#messageField { background: %5; border-radius: %6; "
                 "padding: %8 %9; }\n"
                 "QToolButton#mainButton { background: %3; border: none; border-radius: %7; }\n")
                 .arg(rgba(t.muted), px(kComposerBannerBar), rgba(t.accent),
                      rgba(withOpacity(t.accent, 20 / 255.0)), rgba(t.inputFill),
                      px(kComposerFieldRadius), px(kComposerSendButton / 2), px(kComposerFieldPadV),
                      px(kComposerFieldPadH));
    // The message actions sheet: amber and red tiles, the quick reactions (the given one marked).
    sheet += QStringLiteral(
                 "QPushButton[kind=\"sheetItem\"][tone=\"warning\"] { color: %1; }\n"
                 "QPushButton[kind=\"sheetItem\"][tone=\"danger\"] { color: %2; }\n"
                 "QPushButton[kind=\"reaction\"] { font-size: %3; border: none; "
                 "border-radius: %4; background: transparent; }\n"
                 "QPushButton[kind=\"reaction\"][given=\"true\"] { background: %5; }\n")
                 .arg(rgba(t.warning), rgba(t.danger), px(kReactionPx), px(kReactionButton / 2),
                      rgba(withOpacity(t.accent, 60 / 255.0)));
    return sheet;
}

}  // namespace tovio
