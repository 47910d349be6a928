#include "ui/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace tovio {

namespace {

// The colour emoji faces, in order of preference: Linux desktops, then Windows.
constexpr const char* kEmojiFamilies[] = {"Noto Color Emoji", "Segoe UI Emoji"};

}  // namespace

void useAppFonts() {
    QFont font = QApplication::font();
    // The real name of the face behind an alias such as "Sans Serif": an alias in a family list
    // would let the emoji face take digits and spaces.
    QStringList families{QFontInfo(font).family()};
    const QStringList installed = QFontDatabase::families();
    for (const char* emoji : kEmojiFamilies) {
        if (installed.contains(QLatin1String(emoji))) {
            families << QLatin1String(emoji);
            break;
        }
    }
    font.setFamilies(families);
    QApplication::setFont(font);
}

}  // namespace tovio
