/*
 * Hooks a SpellHighlighter into a plain text editor: the highlighter draws its underlines over the
 * viewport after the editor's own painting, and its items are put into the standard context menu.
 */
#include "widgets/spell_checked_edit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "widgets/spell_highlighter.h"

namespace tovio {

SpellCheckedEdit::SpellCheckedEdit(QWidget* parent, SpellChecker* checker)
    : QPlainTextEdit(parent),
      spell_(new SpellHighlighter(this, checker ? checker : sharedSpellChecker())) {
    // Leaving the word being typed marks it when it is misspelt.
    connect(this, &QPlainTextEdit::cursorPositionChanged, viewport(),
            qOverload<>(&QWidget::update));
}

void SpellCheckedEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Losing focus ends the exemption of the word being typed, so the viewport repaints to
    // underline it.
    viewport()->update();
}

QMenu* SpellCheckedEdit::createMenu(const QPoint& pos) {
    QMenu* menu = createStandardContextMenu(pos);
    // The position under the click, not the text cursor, picks the word to correct.
    spell_->addMenuItems(menu, cursorForPosition(pos).position());
    return menu;
}

void SpellCheckedEdit::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // Painting on the viewport after the base class puts the underlines over the text.
    QPainter painter(viewport());
    spell_->paint(painter);
}

void SpellCheckedEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createMenu(event->pos());
    // The popup is not waited for; WA_DeleteOnClose frees the menu once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace tovio
