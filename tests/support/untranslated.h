#pragma once

#include <QStringList>
#include <QWidget>

namespace tovio::test {

// The interface texts still in English on the visible widgets under `root` (labels, buttons,
// field placeholders, tooltips and accessible names), while the interface language has a
// translation for them. Empty when everything on screen follows the language. Digits, names and
// texts the catalogue does not know are not counted.
QStringList untranslatedTexts(const QWidget* root);

}  // namespace tovio::test
