#pragma once

#include <QProxyStyle>

namespace tovio {

// What the style sheet cannot say: letter spacing and weights of the text roles and button kinds
// (set from the widget's "role" or "kind" property when it is polished), and the accent focus
// frame of focusable custom widgets.
class HudStyle : public QProxyStyle {
    Q_OBJECT

  public:
    HudStyle();
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

}  // namespace tovio
