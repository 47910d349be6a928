#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include "ui/sheet.h"

namespace tovio {

// Waits for the choice of an overlay that was built by hand.
QCoro::Task<std::optional<QString>> waitOverlay(QPointer<Overlay> overlay);
// Fits an overlay's panel after content was added to it (at the bottom or centred).
void refitOverlay(Overlay* overlay, bool bottom);
// One or two choices for a dialog.
QList<Choice> choices2(const QString& code, const QString& text, const QString& code2 = {},
                       const QString& text2 = {});
// The reasons a chat or message is reported for, one per line; the English reason or none.
QCoro::Task<std::optional<QString>> askReportReason(QWidget* window);
// Shown after a report went out.
QString reportedText();

}  // namespace tovio
