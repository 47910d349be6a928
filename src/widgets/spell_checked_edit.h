#pragma once

#include <QPlainTextEdit>

class QMenu;

namespace tovio {

class SpellChecker;
class SpellHighlighter;

// A plain text field with spell checking: misspelt words get a wavy underline, and the context
// menu starts with their corrections and "Add to dictionary". Uses the shared checker unless
// given another.
class SpellCheckedEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit SpellCheckedEdit(QWidget* parent = nullptr, SpellChecker* checker = nullptr);

    SpellHighlighter* spellHighlighter() const { return spell_; }
    // The menu for a right click at `pos`: corrections of a misspelt word there, "Add to
    // dictionary", then the usual editing items. The caller owns it.
    QMenu* createMenu(const QPoint& pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    SpellHighlighter* spell_;
};

}  // namespace tovio
