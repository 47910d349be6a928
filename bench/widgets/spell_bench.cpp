// Spell checking while typing a long message: one keystroke at the end of a 4,000-character
// message with misspelt words in it (one paragraph, the worst case), the field shown and painted
// as on screen, with the interface in English and in Hindi (two dictionaries); the same keystroke
// in a field without spell checking, for comparison; checking such a message pasted whole, with
// nothing cached yet; and reading the dictionaries of a language.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCursor>

#include "i18n/i18n.h"
#include "platform/spell_checker.h"
#include "widgets/spell_checked_edit.h"
#include "widgets/spell_highlighter.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

constexpr int kMessageChars = 4000;

// Chat-like text: common words, a few misspelt ones, a name, a link and a number now and then.
QString message(int seed) {
    static const QStringList words = {
        u"the"_s,    u"meeting"_s,   u"tomorrow"_s,   u"please"_s,
        u"bring"_s,  u"documents"_s, u"and"_s,        u"we"_s,
        u"will"_s,   u"discuss"_s,   u"budget"_s,     u"for"_s,
        u"next"_s,   u"quarter"_s,   u"recieve"_s,    u"I"_s,
        u"think"_s,  u"it's"_s,      u"better"_s,     u"to"_s,
        u"leave"_s,  u"early"_s,     u"because"_s,    u"traffic"_s,
        u"teh"_s,    u"station"_s,   u"@ravi"_s,      u"https://example.com/plan"_s,
        u"at"_s,     u"5pm"_s,       u"definately"_s, u"agree"_s,
        u"with"_s,   u"you"_s,       u"about"_s,      u"schedule"_s,
        u"family"_s, u"weekend"_s,   u"dinner"_s,     u"wierd"_s,
    };
    QString text;
    quint32 state = quint32(seed) * 2654435761u + 1;
    while (text.size() < kMessageChars) {
        state = state * 1664525u + 1013904223u;
        text += words[int(state >> 8) % words.size()];
        text += (state & 0x7) == 0 ? u", "_s : u" "_s;
    }
    return text.left(kMessageChars);
}

// Types a letter at the end and takes it back, one keystroke per iteration, painting the field
// after each as the event loop would.
void typeInto(benchmark::State& state, SpellCheckedEdit& field) {
    field.resize(480, 120);
    field.show();
    field.setPlainText(message(1));
    QTextCursor cursor(field.document());
    cursor.movePosition(QTextCursor::End);
    field.setTextCursor(cursor);
    field.ensureCursorVisible();
    field.viewport()->repaint();
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            cursor.deletePreviousChar();
        } else {
            cursor.insertText(u"s"_s);
        }
        typed = !typed;
        field.viewport()->repaint();
    }
    state.counters["underlines"] = double(field.spellHighlighter()->underlines().size());
}

void keystroke(benchmark::State& state, const QString& lang) {
    QTemporaryDir dir;
    SpellChecker checker(SpellChecker::systemDictionaryDirs(), dir.filePath(u"words.txt"_s));
    appLang().set(lang);
    checker.setLanguage(lang);
    if (!checker.enabled()) {
        state.SkipWithError("no Hunspell dictionary installed");
        return;
    }
    SpellCheckedEdit field(nullptr, &checker);
    typeInto(state, field);
}

void BM_KeystrokeIn4000CharMessageEnglish(benchmark::State& state) {
    keystroke(state, u"en"_s);
}
BENCHMARK(BM_KeystrokeIn4000CharMessageEnglish)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeIn4000CharMessageHindiAndEnglish(benchmark::State& state) {
    keystroke(state, u"hi"_s);
}
BENCHMARK(BM_KeystrokeIn4000CharMessageHindiAndEnglish)->Unit(benchmark::kMicrosecond);

// The same field with a checker that has no dictionary: what typing costs without checking.
void BM_KeystrokeIn4000CharMessageUnchecked(benchmark::State& state) {
    QTemporaryDir dir;
    SpellChecker none({dir.path()}, QString());
    none.setLanguage(u"en"_s);
    SpellCheckedEdit field(nullptr, &none);
    typeInto(state, field);
}
BENCHMARK(BM_KeystrokeIn4000CharMessageUnchecked)->Unit(benchmark::kMicrosecond);

// The checking alone of a whole 4,000-character message whose words are cached.
void BM_Check4000CharMessageCached(benchmark::State& state) {
    QTemporaryDir dir;
    SpellChecker checker(SpellChecker::systemDictionaryDirs(), dir.filePath(u"words.txt"_s));
    checker.setLanguage(u"en"_s);
    const QString text = message(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(checker.misspelt(text));
    }
}
BENCHMARK(BM_Check4000CharMessageCached)->Unit(benchmark::kMicrosecond);

// A pasted message with nothing cached: every word goes to the dictionary once.
void BM_Check4000CharMessageCold(benchmark::State& state) {
    QTemporaryDir dir;
    int seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SpellChecker checker(SpellChecker::systemDictionaryDirs(), dir.filePath(u"words.txt"_s));
        checker.setLanguage(u"en"_s);
        const QString text = message(++seed);
        state.ResumeTiming();
        benchmark::DoNotOptimize(checker.misspelt(text));
    }
}
BENCHMARK(BM_Check4000CharMessageCold)->Unit(benchmark::kMicrosecond)->Iterations(20);

// Switching to a language: its dictionary and English are read (once per language switch).
void BM_LoadDictionaries(benchmark::State& state) {
    static const QStringList langs = {u"en"_s, u"hi"_s, u"bn"_s, u"gu"_s,
                                      u"te"_s, u"ml"_s, u"ne"_s};
    const QString lang = langs[state.range(0)];
    state.SetLabel(lang.toStdString());
    for (auto _ : state) {
        SpellChecker checker(SpellChecker::systemDictionaryDirs(), QString());
        checker.setLanguage(lang);
        benchmark::DoNotOptimize(checker.enabled());
    }
}
BENCHMARK(BM_LoadDictionaries)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovio
