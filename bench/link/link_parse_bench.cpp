// Reading a 1 MiB registry document and a 1 MiB placements answer, as the link does on every
// start and refresh (goal: well under 5 ms each).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "link/velk_places.h"
#include "link/velk_registry.h"

namespace {

// The generators stop adding entries once the serialised text reaches this size.
constexpr qsizetype kTarget = 1024 * 1024;

// Serialising the whole array after each entry would be costly, so the size is checked only at
// i=0, 64, 128 and so on. The loop can therefore overshoot the target by up to 63 entries, and the
// return re-serialises so that those entries are included.
QByteArray registryDocument() {
    QJsonArray apps;
    QByteArray text;
    for (int i = 0; text.size() < kTarget; ++i) {
        apps.append(QJsonObject{
            {"id", QStringLiteral("app-%1").arg(i)},
            {"name", QStringLiteral("App number %1").arg(i)},
            {"emoji", "📦"},
            {"section", i % 2 ? "money" : "somewhere"},
            {"about", "A sibling app with a description of ordinary length for the catalogue."},
            {"about_t", QJsonObject{{"hi", "सूची के लिए सामान्य लंबाई के विवरण वाला एक ऐप।"},
                                    {"ta", "பட்டியலுக்கான சாதாரண நீள விளக்கம் கொண்ட செயலி."}}},
            {"windows", QJsonObject{{"build", 600000 + i}, {"zip", "https://x/y.zip"}}}});
        if (i % 64 == 0) {
            text = QJsonDocument(QJsonObject{{"apps", apps}}).toJson(QJsonDocument::Compact);
        }
    }
    return QJsonDocument(QJsonObject{{"apps", apps}}).toJson(QJsonDocument::Compact);
}

// Built the same way as the registry document; `pos` cycles through top, bottom and popup with
// i%3.
QByteArray placementsAnswer() {
    QJsonArray items;
    QByteArray text;
    for (int i = 0; text.size() < kTarget; ++i) {
        items.append(
            QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                        {"pos", i % 3 == 0   ? "top"
                                : i % 3 == 1 ? "bottom"
                                             : "popup"},
                        {"type", "cards"},
                        {"title", "A placement title"},
                        {"text", "Some body text of a placement shown in a strip or a card."},
                        {"bg1", "#1E6F5C"},
                        {"items", QJsonArray{QJsonObject{{"title", "Card"}, {"url", "https://x"}},
                                             QJsonObject{{"title", "Card 2"}, {"icon", "🎉"}}}}});
        if (i % 64 == 0) {
            text = QJsonDocument(QJsonObject{{"ok", true}, {"items", items}})
                       .toJson(QJsonDocument::Compact);
        }
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"items", items}})
        .toJson(QJsonDocument::Compact);
}

void BM_RegistryApply1MiB(benchmark::State& state) {
    const QByteArray doc = registryDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovio::velkApplyRegistry(doc));
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
    // Read after the loop, so the counter reports the app list left by the last apply.
    state.counters["apps"] = static_cast<double>(tovio::velkApps().size());
}
BENCHMARK(BM_RegistryApply1MiB)->Unit(benchmark::kMillisecond);

void BM_PlacementsParse1MiB(benchmark::State& state) {
    const QByteArray answer = placementsAnswer();
    qsizetype shown = 0;
    for (auto _ : state) {
        const auto read = tovio::velkReadPlacesAnswer(answer);
        const auto layout = tovio::velkPlacesLayout(read->items, {"p1", "p2"});
        // Sums the three lists of the last layout computed; the counter below records that value.
        shown = layout.top.size() + layout.bottom.size() + layout.popup.size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetBytesProcessed(state.iterations() * answer.size());
    state.counters["placements"] = static_cast<double>(shown);
}
BENCHMARK(BM_PlacementsParse1MiB)->Unit(benchmark::kMillisecond);

// Plain Qt JSON parsing of the same document; the gap between this and BM_RegistryApply1MiB is the
// link's own work on top of reading.
void BM_JsonReadOnly1MiB(benchmark::State& state) {
    const QByteArray doc = registryDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(doc));
    }
}
BENCHMARK(BM_JsonReadOnly1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
