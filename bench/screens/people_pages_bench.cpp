// The people pages: a group's info page with 5,000 members from the answer to its first paint,
// scrolling its members list (and what that allocates), and the settings page from its two
// answers to its first paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "api/api.h"
#include "api/chat_service.h"
#include "screens/chat_info_screen.h"
#include "screens/person_list_model.h"
#include "screens/person_row_delegate.h"
#include "screens/settings_screen.h"
#include "support/allocation_counter.h"
#include "ui/metrics.h"
#include "ui/services.h"
#include "ui/theme.h"

namespace tovio {
namespace {

// The member count also bounds the row index in BM_ScrollMembers, where `(first + i) % kMembers`
// makes a window that starts near the end carry on from row 0.
constexpr int kMembers = 5000;
constexpr QSize kWindow(620, 800);

// The members differ so that the page gets rows of varied content: a third have no about text (i %
// 3 == 0), every fifth is online and every hundredth is an admin. For example, member 0 has no
// about text, is online and is an admin, while member 1 has about text, is offline and is a
// member.
ChatDetail bigGroup() {
    ChatDetail detail;
    detail.chat.id = 7;
    detail.chat.kind = ChatKind::group;
    detail.chat.title = QStringLiteral("Everyone on the platform");
    detail.chat.myRole = QStringLiteral("admin");
    detail.chat.about = QStringLiteral("News and questions for all members.");
    for (int i = 0; i < kMembers; ++i) {
        Person p;
        p.username = QStringLiteral("member%1").arg(i);
        p.name = QStringLiteral("Member number %1 with a longer name").arg(i);
        p.about = i % 3 ? QStringLiteral("Out and about, back on Monday %1").arg(i) : QString();
        p.online = i % 5 == 0;
        p.role = i % 100 == 0 ? QStringLiteral("admin") : QStringLiteral("member");
        detail.members.append(p);
    }
    return detail;
}

// Only `apply` and `render` are timed. Building and sizing the page, making the target pixmap and
// deleting the page are paused, so each iteration measures a fresh page going from the answer to
// its first paint.
void BM_GroupInfoFirstPaintAfterAnswer(benchmark::State& state) {
    const ChatDetail detail = bigGroup();
    for (auto _ : state) {
        state.PauseTiming();
        auto* page = new ChatInfoScreen(detail.chat.id);
        page->resize(kWindow);
        QPixmap target(kWindow);
        state.ResumeTiming();
        page->apply(detail, std::nullopt, {});
        page->render(&target);
        state.PauseTiming();
        delete page;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GroupInfoFirstPaintAfterAnswer)->Unit(benchmark::kMillisecond);

void BM_ScrollMembers(benchmark::State& state) {
    PersonListModel model;
    QList<PersonRow> rows;
    for (const Person& p : bigGroup().members) {
        rows.append(personRow(p, QStringLiteral("member3")));
    }
    model.setRows(rows);
    PersonRowDelegate delegate(metrics::kMemberRowHeight, metrics::kMemberAvatar);
    QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
    const QFont font = QApplication::font();
    // The extra row covers a row cut off at the bottom of the window. For example, with 60 px
    // rows, 800 / 60 = 13, and 13 + 1 = 14 rows are painted.
    const int perWindow = kWindow.height() / metrics::kMemberRowHeight + 1;
    const auto paintWindow = [&](QPainter& p, int first) {
        for (int i = 0; i < perWindow; ++i) {
            delegate.paintRow(
                p,
                QRect(0, i * metrics::kMemberRowHeight, kWindow.width(), metrics::kMemberRowHeight),
                model.row((first + i) % kMembers), false, font);
        }
    };
    {
        // Every row is painted once before timing, so the work a row needs on its first paint is
        // done before allocations are counted.
        QPainter p(&image);
        for (int first = 0; first < kMembers; first += perWindow) {
            paintWindow(p, first);
        }
    }
    // The counter is read once around the whole timed loop. The per-row figure therefore also
    // includes what `image.fill` and each iteration's QPainter allocate, shared out over the
    // painted rows.
    const long long before = tovio::bench::allocations.load();
    long painted = 0;
    int first = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        paintWindow(p, first);
        // Advancing three rows a frame, wrapped by kMembers, lets the loop run for as many
        // iterations as the library asks. For example, first = 4998 becomes 1.
        first = (first + 3) % kMembers;
        painted += perWindow;
    }
    // `std::max(1L, painted)` keeps the division defined if the loop ran no iterations.
    state.counters["allocations_per_row"] =
        static_cast<double>(tovio::bench::allocations.load() - before) / std::max(1L, painted);
}
BENCHMARK(BM_ScrollMembers)->Unit(benchmark::kMicrosecond);

void BM_SettingsFirstPaintAfterAnswers(benchmark::State& state) {
    MeInfo me;
    me.profile.username = QStringLiteral("asha");
    me.profile.name = QStringLiteral("Asha Rao");
    me.profile.about = QStringLiteral("Hiking on weekends");
    QList<Bridge> bridges;
    for (int i = 0; i < 3; ++i) {
        Bridge b;
        b.name = QStringLiteral("service%1").arg(i);
        b.label = QStringLiteral("Service %1").arg(i);
        b.enabled = i == 0;
        bridges.append(b);
    }
    // As in the group benchmark, only `apply` and `render` are inside the timing.
    for (auto _ : state) {
        state.PauseTiming();
        auto* page = new SettingsScreen;
        page->resize(QSize(400, 800));
        QPixmap target(page->size());
        state.ResumeTiming();
        page->apply(me, bridges);
        page->render(&target);
        state.PauseTiming();
        delete page;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsFirstPaintAfterAnswers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovio

int main(int argc, char** argv) {
    // The offscreen platform is set only when none is chosen, so a caller can still pick another
    // one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tovio::applyTheme(tovio::ThemeMode::dark);
    // The pages ask a server that is not there; their own loads fail quietly off-window.
    tovio::Api api(QStringLiteral("http://127.0.0.1:9"));
    // The API and the service are put into the shared services before any benchmark runs, and they
    // live on the stack of main until it returns.
    tovio::ChatService service(api);
    tovio::services().api = &api;
    tovio::services().service = &service;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The shared services are reset before `api` and `service` are destroyed, so the registry does
    // not hold pointers to them after main ends.
    tovio::services() = tovio::AppServices{};
    return 0;
}
