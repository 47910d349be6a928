/*
 * Doubling each ampersand makes Qt draw one literal '&', not a shortcut mark.
 */
#include "ui/button_text.h"

namespace tovio {

QString buttonText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return shown;
}

}  // namespace tovio
