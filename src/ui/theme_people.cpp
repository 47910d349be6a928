#include "ui/theme.h"
#include "ui/theme_css.h"

namespace tovio {

// Rules of the contacts, chat info and settings pages: the destructive button of a dialog
// ("Delete" of the account deletion) in the danger colour, and the picked-people chips.
QString peopleStyleSheet(const HudTheme& t) {
    return QStringLiteral(
               "QPushButton[kind=\"text\"][tone=\"danger\"] { color: %1; }\n"
               "QPushButton[kind=\"text\"][tone=\"danger\"]:focus, "
               "QPushButton[kind=\"text\"][tone=\"danger\"]:hover { background: %2; }\n"
               "QPushButton[kind=\"outlined\"][objectName^=\"chip:\"] { padding: 2px 10px; "
               "border-radius: 15px; }\n")
        .arg(css::colour(t.danger), css::colour(withOpacity(t.danger, 0.12)));
}

}  // namespace tovio
