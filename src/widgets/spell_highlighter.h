#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <optional>

class QMenu;
class QPlainTextEdit;

namespace tovio {

class SpellChecker;

// The process's spell checker: the system's dictionaries for the interface language and English,
// and the personal word list in the profile folder. Follows the interface language.
SpellChecker* sharedSpellChecker();

// Underlines the misspelt words of a text field with a wavy line. Only the block that changed is
// checked again on a keystroke, and the checker caches its answers, so long messages stay quick.
// Without a checker, or with one that has no dictionary, nothing is marked.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

  public:
    static constexpr int kMaxSuggestions = 5;

    // `checker` may be null (nothing is checked); it must outlive the highlighter.
    SpellHighlighter(QTextDocument* document, SpellChecker* checker);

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

    // Puts the corrections of the misspelt word under `position` in the field, "Add to
    // dictionary" and a separator at the top of `menu`. Nothing when the word there is right.
    void addMenuItems(QMenu* menu, QPlainTextEdit* field, int position);

  protected:
    void highlightBlock(const QString& text) override;

  private:
    const QTextCharFormat& misspeltFormat();

    SpellChecker* checker_;
    QTextCharFormat format_;
    quint64 formatGeneration_ = 0;
    bool formatMade_ = false;
};

}  // namespace tovio
