#pragma once

#include <QString>

namespace tovio {

// A text for a button, menu action or tile: an ampersand in it ("Photos & videos") is shown as
// written instead of being taken as the mark of a keyboard shortcut.
QString buttonText(const QString& text);

}  // namespace tovio
