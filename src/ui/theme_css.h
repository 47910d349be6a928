#pragma once

#include <QColor>
#include <QString>

// How the theme's parts write colours and sizes into style sheet text.
namespace tovio::css {

inline QString colour(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

inline QString px(int size) {
    return QString::number(size) + QStringLiteral("px");
}

}  // namespace tovio::css
