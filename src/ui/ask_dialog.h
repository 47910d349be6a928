#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

namespace tovio {

class Overlay;

// A dialog with one text field: what it shows and its two buttons (texts already translated).
struct TextAsk {
    QString title;
    QString text;   // above the field; may be empty
    QString value;  // the field's starting text
    QString hint;   // shown in the empty field
    int maxLength = 100;
    QString cancel;
    QString ok;
    bool okDanger = false;  // the confirming button is destructive
    QString objectName;     // of the dialog layer, for tests and accessibility
};

// Shows the dialog with the field focused; Enter in the field confirms. The field's text as
// typed when confirmed, none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askText(QWidget* context, TextAsk ask);

// Adds `extra` to a centred dialog's panel above its buttons and fits the panel to it.
void addToDialog(Overlay* dialog, QWidget* extra);
// Adds `extra` at the end of a bottom sheet's panel and fits the panel to it.
void addToSheet(Overlay* sheet, QWidget* extra);

}  // namespace tovio
