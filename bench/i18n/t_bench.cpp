// Cost of one `t` lookup in a catalogue of 17 languages with 2,000 texts each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include "i18n/i18n.h"

namespace {

using namespace Qt::StringLiterals;

// Number of texts in each language's table.
constexpr int kTexts = 2000;

// Keys differ only in their number, so each lookup uses a distinct string of about the same
// length.
QStringList englishTexts() {
    QStringList texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i) {
        texts.append(u"Interface text number %1 of the synthetic catalogue"_s.arg(i));
    }
    return texts;
}

// Writes the catalogue, loads it and switches to Hindi; returns the English texts.
const QStringList& loadedTexts() {
    // Runs once per process. It maps each English text, for every language in appLanguages, to a
    // prefixed variant carrying that language's code, then writes the result as compact JSON. The
    // QTemporaryDir removes the file when the lambda returns, so the benchmarks rely on `initI18n`
    // having read it by then.
    static const QStringList texts = [] {
        const QStringList english = englishTexts();
        QJsonObject all;
        for (const tovio::AppLanguage& lang : tovio::appLanguages) {
            QJsonObject table;
            for (const QString& text : english) {
                table.insert(text, u"अनुवाद "_s + QLatin1String(lang.code) + u' ' + text);
            }
            all.insert(QLatin1String(lang.code), table);
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(u"i18n.json"_s);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        out.close();
        tovio::initI18n(nullptr, file);
        return english;
    }();
    return texts;
}

// The language is set before the timed loop; the index wraps, so after text 1999 it returns to 0.
void lookups(benchmark::State& state, const char* lang, const QStringList& texts) {
    tovio::setLang(QString::fromLatin1(lang), nullptr);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovio::t(texts[i]));
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TranslateHit(benchmark::State& state) {
    lookups(state, "hi", loadedTexts());
}
BENCHMARK(BM_TranslateHit);

void BM_TranslateMiss(benchmark::State& state) {
    // Called for its side effect only, so the catalogue is loaded even when this benchmark runs
    // alone.
    loadedTexts();
    // None of these strings is a catalogue key, so every lookup in the loop misses.
    static const QStringList missing = [] {
        QStringList texts;
        for (int i = 0; i < kTexts; ++i) {
            texts.append(u"A text the catalogue does not have, number %1"_s.arg(i));
        }
        return texts;
    }();
    lookups(state, "ta", missing);
}
BENCHMARK(BM_TranslateMiss);

void BM_TranslateEnglish(benchmark::State& state) {
    // Uses the same keys as the hit case, so any difference comes from the language selected.
    lookups(state, "en", loadedTexts());
}
BENCHMARK(BM_TranslateEnglish);

}  // namespace
