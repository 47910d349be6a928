/*
 * A proxy style over Fusion that sets a widget's font when it is polished. It reads the "role"
 * property, or "kind" when role is empty, and looks that name up in a fixed table. The matching
 * entry gives the point size, weight and letter spacing. It also reports the focus frame as drawn
 * above widgets.
 */
#include "ui/hud_style.h"

#include <QStyleFactory>
#include <QWidget>

namespace tovio {

namespace {

struct TextRole {
    const char* name;
    qreal pointSize;  // 0: keep the widget's size
    int weight;
    // Extra space between letters, applied as absolute spacing.
    qreal spacing;
};

// Title and label styles, and the button kinds' label styles.
constexpr TextRole kRoles[] = {
    {"titleLarge", 20, 800, 0.6}, {"titleMedium", 14, 700, 0.4}, {"labelMedium", 0, 700, 1.1},
    {"appTitle", 19, 800, 1.2},   {"filled", 0, 800, 1.0},       {"outlined", 0, 700, 0.6},
    {"headline", 22, 800, 0.6},   {"navItem", 10.5, 500, 0},
};

}  // namespace

HudStyle::HudStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void HudStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    QString role = widget->property("role").toString();
    if (role.isEmpty()) {
        role = widget->property("kind").toString();
    }
    if (role.isEmpty()) {
        return;
    }
    // The first matching name wins, and a name missing from the table leaves the font untouched.
    for (const auto& r : kRoles) {
        if (role == QLatin1String(r.name)) {
            QFont font = widget->font();
            // A size of 0 keeps the widget's own size, so only weight and spacing change.
            if (r.pointSize > 0) {
                font.setPointSizeF(r.pointSize);
            }
            // The table's weights are QFont::Weight values, so 800 is ExtraBold and 500 is Medium.
            font.setWeight(static_cast<QFont::Weight>(r.weight));
            font.setLetterSpacing(QFont::AbsoluteSpacing, r.spacing);
            widget->setFont(font);
            return;
        }
    }
}

int HudStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    // Tab reaches every control, buttons included, on every platform.
    if (hint == SH_FocusFrame_AboveWidget) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace tovio
