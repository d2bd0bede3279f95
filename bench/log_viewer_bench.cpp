// What the system log viewer costs the GUI thread over a logger at its default limit of 10,000
// entries (a quarter of them debug entries), sorted newest first: one new entry arriving while the
// list is full (the oldest leaves, the newest is sorted in and filtered), and checking the debug
// category in the view menu (and unchecking it again, untimed). The message's way from the logger
// to the GUI thread is not timed: it is the dispatcher's, and the GUI thread is free meanwhile.

#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/core_registration.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "core/observable.h"
#include "offscreen_bench_main.h"
#include "shell/system_log_tree_view.h"
#include "support/test_files.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

using namespace kestrova;

namespace {

constexpr int kLogViewerEntries = 10000;

// The view's own work on a list change, apart from the message's way to the GUI thread.
class TBenchLogView final : public TSystemLogTreeView {
public:
    using TSystemLogTreeView::RebuildNodes;
    using TSystemLogTreeView::TSystemLogTreeView;
};

struct TLogViewerWorld {
    test::TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    std::unique_ptr<TBenchLogView> view;
    int serial = 0;

    TLogViewerWorld() {
        std::filesystem::create_directories(folder.File("root/config"));
        instance = TInstanceData::Create<TKestrovaInstance>(folder.File("root/"), "playout",
                                                            catalogue);
        instance->Initialize();
        for (int i = 0; i < kLogViewerEntries; ++i)
            Log();
        view = std::make_unique<TBenchLogView>(nullptr, TInstanceRef(instance.get()));
        view->resize(800, 600);
        view->show();
        Settle();
    }
    ~TLogViewerWorld() {
        view.reset();
        instance->Finalize();
    }
    void Log() {
        ++serial;
        instance->GetLogger()->SystemLog(serial % 4 == 0 ? lcDebug : lcInfo,
                                         "entry " + std::to_string(serial));
    }
    // Until the view has shown the list's last change.
    void Settle() {
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        while (view->UpdateState() != entries->GetUpdateState())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Made by the first benchmark, freed before the application object.
std::unique_ptr<TLogViewerWorld> g_logViewerWorld;

TLogViewerWorld& World() {
    if (!g_logViewerWorld)
        g_logViewerWorld = std::make_unique<TLogViewerWorld>();
    return *g_logViewerWorld;
}

void BM_LogViewerNewEntryWhenFull(benchmark::State& state) {
    TLogViewerWorld& world = World();
    TRef<ILogEntryList> entries = world.instance->GetLogger()->GetEntries();
    for (auto _ : state) {
        state.PauseTiming();
        world.Log();
        state.ResumeTiming();
        {
            TReadBracket<IBaseList> read(entries.get());
            world.view->RebuildNodes();
        }
        state.PauseTiming();
        world.Settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = world.view->Model().rowCount({});
}
BENCHMARK(BM_LogViewerNewEntryWhenFull)->Unit(benchmark::kMillisecond);

void BM_LogViewerCheckDebug(benchmark::State& state) {
    TLogViewerWorld& world = World();
    const TLogCategories without = TSystemLogTreeView::kDefaultCategories;
    const TLogCategories with = TLogCategories(without).Include(lcDebug);
    for (auto _ : state) {
        world.view->SetShownCategories(with);
        state.PauseTiming();
        world.view->SetShownCategories(without);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogViewerCheckDebug)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreenBenchmarks(argc, argv, [] {
        benchmark::RunSpecifiedBenchmarks();
        g_logViewerWorld.reset();
    });
}
