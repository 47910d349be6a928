#pragma once

#include <QLineF>
#include <QObject>
#include <QString>
#include <optional>

#include "ui/observable.h"

class QMenu;
class QPainter;
class QPlainTextEdit;

namespace tovio {

class SpellChecker;

// The process's spell checker: the system's dictionaries for the interface language and English,
// and the personal word list in the profile folder. Follows the interface language; the
// dictionaries are read in the background, and the checker is off until they are in.
SpellChecker* sharedSpellChecker();
// Fires when the checker's words change: dictionaries arrived, or a word was added.
Notifier& spellCheckerChanges();

// Marks the misspelt words of a text field with a wavy underline and offers their corrections.
// The underline is painted over the field's text (`paint`, called by the field after its own
// painting) rather than set as a text format: a format change makes the editor lay the whole
// paragraph out again on every keystroke, which for a long message costs more than the checking
// itself. Only the lines on screen are checked when painting, and the checker caches its
// answers. Without a checker, or with one that has no dictionary, nothing is marked.
class SpellHighlighter : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxSuggestions = 5;

    // `checker` may be null (nothing is checked); it must outlive the highlighter.
    SpellHighlighter(QPlainTextEdit* field, SpellChecker* checker);

    SpellChecker* checker() const { return checker_; }
    void setChecker(SpellChecker* checker);
    bool active() const;

    // A misspelt word of the document: where it starts and its text.
    struct Word {
        int position = 0;
        QString text;
    };
    // The misspelt word at `position` (the cursor may be anywhere in it or just after it).
    std::optional<Word> misspeltAt(int position) const;

    // One underline on screen: the word and the stretch of its line under it, in the
    // coordinates of the field's viewport (a word broken over two lines has two).
    struct Underline {
        QString word;
        QLineF line;
    };
    // The underlines of the misspelt words in the lines on screen; the word that ends at the
    // cursor of a focused field is being typed and is not marked yet.
    QList<Underline> underlines() const;
    // Draws them with the viewport's painter.
    void paint(QPainter& painter) const;

    // Puts the corrections of the misspelt word under `position`, "Add to dictionary" and a
    // separator at the top of `menu`. Nothing when the word there is right.
    void addMenuItems(QMenu* menu, int position);

  private:
    QPlainTextEdit* field_;
    SpellChecker* checker_;
};

}  // namespace tovio
