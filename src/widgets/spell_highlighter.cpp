/*
 * Finds misspelt words in a plain text editor, draws them as wavy underlines and adds corrections
 * and an add-to-dictionary item to its context menu. The shared checker is made on first request
 * by sharedSpellChecker; its dictionaries are read on the thread pool whenever the interface
 * language changes and adopted on the UI thread. A process-wide Notifier, spellCheckerChanges,
 * tells every highlighter to repaint when dictionaries arrive or a word is added. underlines finds
 * screen positions for each visible misspelt stretch from the editor's cursor rectangles and line
 * layouts, and paint turns them into zigzags.
 */
#include "widgets/spell_highlighter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>
#include <memory>

#include "i18n/i18n.h"
#include "platform/prefs.h"
#include "platform/spell_checker.h"
#include "ui/metrics.h"
#include "ui/services.h"
#include "ui/theme.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Reads the dictionaries of the interface language on a worker thread and puts them into use on
// the UI thread, so that opening a chat or switching the language does not wait for them. The
// checker is off until they arrive.
class SharedSpelling : public QObject {
  public:
    SharedSpelling() {
        // The personal list lives beside the profile's preferences.
        const QString words =
            QFileInfo(Prefs::fileFor(services().profileDir)).dir().filePath(u"dictionary.txt"_s);
        checker = std::make_unique<SpellChecker>(SpellChecker::systemDictionaryDirs(), words);
        connect(&appLang(), &AppLang::changed, this, &SharedSpelling::follow);
        follow(appLang().code());
    }

    void follow(const QString& lang) {
        // Asking again for the wanted language starts no second read; wanted is set before
        // reading, so a later language supersedes this one.
        if (lang == wanted) {
            return;
        }
        wanted = lang;
        QPointer<SharedSpelling> self(this);
        const QStringList dirs = checker->dictionaryDirs();
        // The worker captures only copies and a QPointer, and touches the shared object only on
        // the UI thread.
        QThreadPool::globalInstance()->start([self, dirs, lang] {
            std::shared_ptr<SpellChecker::Loaded> loaded = SpellChecker::read(dirs, lang);
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) {
                return;  // the application has ended meanwhile
            }
            // Queued onto the application object, so adopt and the notification run on the UI
            // thread.
            QMetaObject::invokeMethod(
                app,
                [self, lang, loaded = std::move(loaded)]() mutable {
                    // A later switch wins over a read that finishes late.
                    if (self && self->wanted == lang) {
                        self->checker->adopt(lang, std::move(loaded));
                        emit spellCheckerChanges().changed();
                    }
                },
                Qt::QueuedConnection);
        });
    }

    std::unique_ptr<SpellChecker> checker;
    QString wanted;
};

}  // namespace

Notifier& spellCheckerChanges() {
    static Notifier notifier;
    return notifier;
}

SpellChecker* sharedSpellChecker() {
    // Made on the first call; parented to the application when one exists, so it is deleted with
    // it.
    static SharedSpelling* shared = nullptr;
    if (!shared) {
        shared = new SharedSpelling;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            shared->setParent(app);  // gone with the application
        }
    }
    return shared->checker.get();
}

SpellHighlighter::SpellHighlighter(QPlainTextEdit* field, SpellChecker* checker)
    : QObject(field), field_(field), checker_(checker) {
    connect(&spellCheckerChanges(), &Notifier::changed, this,
            [this] { field_->viewport()->update(); });
}

void SpellHighlighter::setChecker(SpellChecker* checker) {
    checker_ = checker;
    field_->viewport()->update();
}

bool SpellHighlighter::active() const {
    // False without a checker or while the checker is disabled, so nothing is underlined or
    // offered.
    return checker_ && checker_->enabled();
}

std::optional<SpellHighlighter::Word> SpellHighlighter::misspeltAt(int position) const {
    if (!active()) {
        return std::nullopt;
    }
    const QTextBlock block = field_->document()->findBlock(position);
    if (!block.isValid()) {
        return std::nullopt;
    }
    const QString text = block.text();
    // at is the offset inside the block; a position just after a word's last letter still counts,
    // so a click at its end finds it.
    const int at = position - block.position();
    for (const SpellChecker::Span& word : checker_->misspelt(text)) {
        if (at >= word.start && at <= word.start + word.length) {
            // The returned position is in document terms: block start plus the word's offset.
            return Word{block.position() + word.start, text.mid(word.start, word.length)};
        }
    }
    return std::nullopt;
}

QList<SpellHighlighter::Underline> SpellHighlighter::underlines() const {
    QList<Underline> out;
    if (!active()) {
        return out;
    }
    const int bottom = field_->viewport()->height();
    // The word being typed is not marked until the cursor leaves it.
    const QTextCursor typing = field_->textCursor();
    // -1 turns the exemption off when the field is unfocused or has a selection.
    const int typingAt = field_->hasFocus() && !typing.hasSelection() ? typing.position() : -1;
    QTextCursor cursor(field_->document());
    // Starts at the block under the viewport's top-left and stops once a block begins below the
    // bottom edge.
    for (QTextBlock block = field_->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.next()) {
        cursor.setPosition(block.position());
        if (field_->cursorRect(cursor).top() > bottom) {
            break;
        }
        const QTextLayout* layout = block.layout();
        if (!layout || !block.isVisible()) {
            continue;
        }
        const QString text = block.text();
        for (const SpellChecker::Span& word : checker_->misspelt(text)) {
            const int end = word.start + word.length;
            // Only a word ending exactly at the cursor is skipped: "helo" at offset 0 of a block
            // starting at 10 ends at 14, so a cursor at 14 hides it and at 15 shows it.
            if (block.position() + end == typingAt) {
                continue;
            }
            // A word wrapped across lines gives one underline per line it touches, clipped to that
            // line's text.
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(word.start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to) {
                    continue;
                }
                // The line's place on screen, from the cursor at the stretch's start.
                cursor.setPosition(block.position() + from);
                const QRect at = field_->cursorRect(cursor);
                // cursorRect gives the screen spot of from; subtracting the layout x of the same
                // position gives the line's screen origin, which places both ends.
                const qreal originX = at.left() - line.cursorToX(from);
                const qreal y = at.top() + line.ascent() + metrics::kSpellWaveGap;
                // Stretches above the viewport or starting below its bottom are dropped.
                if (y < 0 || at.top() > bottom) {
                    continue;
                }
                out.append(
                    {text.mid(word.start, word.length),
                     QLineF(originX + line.cursorToX(from), y, originX + line.cursorToX(to), y)});
            }
        }
    }
    return out;
}

void SpellHighlighter::paint(QPainter& painter) const {
    const QList<Underline> lines = underlines();
    if (lines.isEmpty()) {
        return;
    }
    // save and restore leave the editor's painter state as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentTheme().danger, metrics::kSpellWavePen));
    painter.setBrush(Qt::NoBrush);
    constexpr qreal half = metrics::kSpellWaveLength / 2;
    for (const Underline& u : lines) {
        // A zigzag of short strokes, up and down along the word.
        QPainterPath wave(QPointF(u.line.x1(), u.line.y1()));
        bool up = true;
        // Points every half wavelength alternate between the wave height above the line and the
        // line, with the last clamped to the word's end: x1 0, x2 10, half 2 gives points at 2, 4,
        // 6, 8, 10 going up, down, up, down, up.
        for (qreal x = u.line.x1() + half; x < u.line.x2() + half; x += half) {
            wave.lineTo(std::min(x, u.line.x2()),
                        u.line.y1() + (up ? -metrics::kSpellWaveHeight : 0));
            up = !up;
        }
        painter.drawPath(wave);
    }
    painter.restore();
}

void SpellHighlighter::addMenuItems(QMenu* menu, int position) {
    const std::optional<Word> word = misspeltAt(position);
    if (!word) {
        return;
    }
    // New items go before the first existing action; for an empty menu this is null and
    // insertActions appends.
    QAction* before = menu->actions().value(0);
    QList<QAction*> added;
    for (const QString& correction : checker_->suggestions(word->text, kMaxSuggestions)) {
        auto* action = new QAction(correction, menu);
        action->setObjectName(u"spellSuggestion"_s);
        // The correction keeps the word and its position as they were when the menu opened.
        connect(action, &QAction::triggered, field_, [field = field_, w = *word, correction] {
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
    // checker_ is checked again because the item runs later, when chosen, and setChecker may have
    // changed it.
    connect(remember, &QAction::triggered, this, [this, text = word->text] {
        if (checker_) {
            checker_->addWord(text);
            emit spellCheckerChanges().changed();  // every field drops its mark
        }
    });
    added << remember;
    menu->insertActions(before, added);
    // A separator goes between the spelling items and the editing items only when editing items
    // exist.
    if (before) {
        menu->insertSeparator(before);
    }
}

}  // namespace tovio
