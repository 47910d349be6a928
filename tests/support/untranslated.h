#pragma once

#include <QStringList>
#include <QWidget>

namespace tovio::test {

// The interface texts still in English on the visible widgets under `root` (labels, buttons,
// field placeholders, tooltips and accessible names), while the interface language has a
// translation for them. Empty when everything on screen follows the language. Digits, names and
// texts the catalogue does not know are not counted.
QStringList untranslatedTexts(const QWidget* root);

// The same for what `root` paints itself (list rows, bubbles, chips, painted tiles): every text
// drawn when it is rendered, taken whole and in the pieces around ": " and " · ".
QStringList untranslatedPaintedTexts(QWidget* root);

}  // namespace tovio::test
