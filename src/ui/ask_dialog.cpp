#include "ui/ask_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/sheet.h"

namespace tovio {

namespace {

// Puts `extra` in the panel's column shown at once, so the panel's size below counts it (a widget
// given to a shown parent would otherwise show a turn later, squeezed into a panel sized
// without it). One its maker hid stays hidden.
void adopt(QWidget* panel, QWidget* extra) {
    const bool hidden = extra->isHidden() && extra->testAttribute(Qt::WA_WState_ExplicitShowHide);
    extra->setParent(panel);
    if (!hidden) {
        extra->show();
    }
}

}  // namespace

void addToDialog(Overlay* dialog, QWidget* extra) {
    auto* panel = dialog->panel();
    auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!column) {
        return;
    }
    adopt(panel, extra);
    // The buttons are the last item of the column.
    column->insertWidget(std::max(0, column->count() - 1), extra);
    auto* window = dialog->parentWidget();
    panel->adjustSize();
    const int width = panel->width();
    const int height = std::min(panel->sizeHint().height(), window->height());
    panel->setGeometry((window->width() - width) / 2, (window->height() - height) / 2, width,
                       height);
}

void addToSheet(Overlay* sheet, QWidget* extra) {
    auto* panel = sheet->panel();
    auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!column) {
        return;
    }
    adopt(panel, extra);
    column->addWidget(extra);
    auto* window = sheet->parentWidget();
    panel->adjustSize();
    const int width = panel->width();
    const int height = std::min(panel->sizeHint().height(), window->height());
    panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

QCoro::Task<std::optional<QString>> askText(QWidget* context, TextAsk ask) {
    if (!context) {
        co_return std::nullopt;
    }
    auto* dialog =
        new Overlay(context->window(), Overlay::Place::centre, ask.title, ask.text,
                    {{QStringLiteral("cancel"), ask.cancel}, {QStringLiteral("ok"), ask.ok}});
    if (!ask.objectName.isEmpty()) {
        dialog->setObjectName(ask.objectName);
    }
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("askField"));
    field->setMaxLength(ask.maxLength);
    field->setText(ask.value);
    field->setPlaceholderText(ask.hint);
    field->setAccessibleName(ask.hint.isEmpty() ? ask.title : ask.hint);
    addToDialog(dialog, field);
    if (auto* ok = dialog->panel()->findChild<QPushButton*>(QStringLiteral("ok"));
        ok && ask.okDanger) {
        ok->setProperty("tone", "danger");
    }
    // Kept apart from the field, which goes with the dialog.
    auto text = std::make_shared<QString>(ask.value);
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [text](const QString& now) { *text = now; });
    QObject::connect(field, &QLineEdit::returnPressed, dialog,
                     [dialog] { dialog->choose(QStringLiteral("ok")); });
    field->setFocus();
    field->selectAll();
    auto waiter = dialog->result().wait();
    const std::optional<QString> code = co_await waiter;
    if (code != QStringLiteral("ok")) {
        co_return std::nullopt;
    }
    co_return *text;
}

}  // namespace tovio
