#include "support/untranslated.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "i18n/i18n.h"

namespace tovio::test {

namespace {

// Whether `text` is an English catalogue text shown as it is although the language translates it.
bool untranslated(const QString& text) {
    QString plain = text;
    plain.remove(u'&');  // mnemonic marks of buttons
    plain = plain.trimmed();
    return !plain.isEmpty() && t(plain) != plain;
}

}  // namespace

QStringList untranslatedTexts(const QWidget* root) {
    QStringList found;
    const auto check = [&found](const QWidget* w, const QString& text) {
        if (untranslated(text)) {
            found << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() +
                         QStringLiteral(": ") + text;
        }
    };
    QList<const QWidget*> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* w : widgets) {
        if (!w->isVisibleTo(root->window()) && w != root) {
            continue;
        }
        check(w, w->toolTip());
        check(w, w->accessibleName());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            check(w, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            check(w, button->text());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            check(w, field->placeholderText());
        } else if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
            check(w, edit->placeholderText());
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(w)) {
            check(w, rich->placeholderText());
        }
    }
    return found;
}

}  // namespace tovio::test
