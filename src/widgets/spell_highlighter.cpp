#include "widgets/spell_highlighter.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "platform/spell_checker.h"
#include "ui/services.h"
#include "ui/theme.h"

namespace tovio {

using namespace Qt::StringLiterals;

SpellChecker* sharedSpellChecker() {
    static std::unique_ptr<SpellChecker> checker;
    if (!checker) {
        // The personal list lives beside the profile's preferences.
        const QString words =
            QFileInfo(Prefs::fileFor(services().profileDir)).dir().filePath(u"dictionary.txt"_s);
        checker = std::make_unique<SpellChecker>(SpellChecker::systemDictionaryDirs(), words);
    }
    checker->setLanguage(appLang().code());
    return checker.get();
}

SpellHighlighter::SpellHighlighter(QTextDocument* document, SpellChecker* checker)
    : QSyntaxHighlighter(document), checker_(checker) {
    connect(&appLang(), &AppLang::changed, this, [this](const QString& code) {
        if (checker_) {
            checker_->setLanguage(code);
            rehighlight();
        }
    });
    connect(&themeChanges(), &Notifier::changed, this, [this] {
        if (active()) {
            rehighlight();
        }
    });
}

void SpellHighlighter::setChecker(SpellChecker* checker) {
    checker_ = checker;
    rehighlight();
}

bool SpellHighlighter::active() const {
    return checker_ && checker_->enabled();
}

const QTextCharFormat& SpellHighlighter::misspeltFormat() {
    if (formatGeneration_ != themeGeneration() || !formatMade_) {
        formatMade_ = true;
        format_ = QTextCharFormat();
        format_.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format_.setUnderlineColor(currentTheme().danger);
        formatGeneration_ = themeGeneration();
    }
    return format_;
}

void SpellHighlighter::highlightBlock(const QString& text) {
    if (!active()) {
        return;
    }
    for (const SpellChecker::Span& word : checker_->misspelt(text)) {
        setFormat(word.start, word.length, misspeltFormat());
    }
}

std::optional<SpellHighlighter::Word> SpellHighlighter::misspeltAt(int position) const {
    if (!active() || !document()) {
        return std::nullopt;
    }
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) {
        return std::nullopt;
    }
    const QString text = block.text();
    const int at = position - block.position();
    for (const SpellChecker::Span& word : checker_->misspelt(text)) {
        if (at >= word.start && at <= word.start + word.length) {
            return Word{block.position() + word.start, text.mid(word.start, word.length)};
        }
    }
    return std::nullopt;
}

void SpellHighlighter::addMenuItems(QMenu* menu, QPlainTextEdit* field, int position) {
    const std::optional<Word> word = misspeltAt(position);
    if (!word) {
        return;
    }
    QAction* before = menu->actions().value(0);
    QList<QAction*> added;
    for (const QString& correction : checker_->suggestions(word->text, kMaxSuggestions)) {
        auto* action = new QAction(correction, menu);
        action->setObjectName(u"spellSuggestion"_s);
        connect(action, &QAction::triggered, field, [field, w = *word, correction] {
            QTextCursor cursor(field->document());
            cursor.setPosition(w.position);
            cursor.setPosition(w.position + int(w.text.size()), QTextCursor::KeepAnchor);
            if (cursor.selectedText() == w.text) {  // the text is still the one shown
                cursor.insertText(correction);
            }
        });
        added << action;
    }
    auto* remember = new QAction(t(u"Add to dictionary"_s), menu);
    remember->setObjectName(u"addToDictionary"_s);
    connect(remember, &QAction::triggered, this, [this, text = word->text] {
        if (checker_) {
            checker_->addWord(text);
            rehighlight();
        }
    });
    added << remember;
    menu->insertActions(before, added);
    if (before) {
        menu->insertSeparator(before);
    }
}

}  // namespace tovio
