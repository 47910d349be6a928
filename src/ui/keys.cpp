/*
 * An application-wide event filter turns a plain Return or Enter press on a focused, enabled,
 * visible button into a click. It then swallows the key.
 */
#include "ui/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace tovio {

namespace {

class EnterPressesButtons : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier, which is masked out. Any other modifier, or a held
        // key's repeats, lets the event pass on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) {
            return false;
        }
        button->click();
        return true;
    }
};

}  // namespace

void useAppKeys() {
    // The static pointer keeps repeated calls from installing a second filter.
    static EnterPressesButtons* filter = nullptr;
    if (!filter) {
        filter = new EnterPressesButtons(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace tovio
