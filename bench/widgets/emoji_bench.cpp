// The emoji picker's catalogue: reading it (the first time the picker opens, and after a
// language switch) and a search as the user types a name.
#include <benchmark/benchmark.h>

#include "utils/emoji_catalog.h"

namespace tovio {
namespace {

using namespace Qt::StringLiterals;

void BM_EmojiCatalogLoad(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(EmojiCatalog::load(EmojiCatalog::defaultFile(), u"hi"_s));
    }
}
BENCHMARK(BM_EmojiCatalogLoad)->Unit(benchmark::kMillisecond);

void BM_EmojiSearch(benchmark::State& state) {
    const auto catalog = EmojiCatalog::load(EmojiCatalog::defaultFile(), u"hi"_s);
    if (!catalog) {
        state.SkipWithError("no emoji catalogue");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog->search(u"smiling face"_s));
    }
}
BENCHMARK(BM_EmojiSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovio
