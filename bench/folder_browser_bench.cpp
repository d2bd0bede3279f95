// A folder list pane over 2,000 MP3 files of three minutes (one file encoded by lame, linked under
// 2,000 names): the time until every entry is listed, the time until every duration is in the
// pane's cache, with the longest stretch the GUI thread spends in one event meanwhile (the
// durations are made on the pane's worker thread, so it should stay under a 16 ms frame), and
// beside it the floor: the same 2,000 file items made directly with the same six tasks. The
// longest event is given twice: of all, and without the file system model's own batches of file
// information, which its gatherer thread sends whatever the pane does.

#include "core/contracts/playlist_item_kinds.h"
#include "core/kestrova_instance.h"
#include "core/module_catalogue.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"
#include "shell/program_libraries.h"
#include "support/test_files.h"
#include "window/browsers/directory_browser.h"
#include "window/browsers/file_duration_worker.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace kestrova;

namespace {

constexpr int kFolderBenchFiles = 2000;

// Times every event the GUI thread handles at the outermost level.
class TFolderBenchApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > longestMs)
            longestMs = ms;
        // The file system model's own batches of file information come from its gatherer
        // whatever the durations do; the rest is what the pane adds.
        if (!receiver->inherits("QFileSystemModel") && ms > longestOwnMs)
            longestOwnMs = ms;
        --m_depth;
        return handled;
    }
    double longestMs = 0;
    double longestOwnMs = 0;

private:
    int m_depth = 0;
};

struct TFolderBenchWorld {
    test::TTempFolder folder;
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    std::string music;

    TFolderBenchWorld() {
        std::filesystem::create_directories(folder.File("root/config"));
        music = folder.File("music");
        std::filesystem::create_directories(music);
        const std::string tone = folder.File("tone.wav");
        const std::string first = music + "/0000.mp3";
        test::RunTool("sox -n -r 22050 -c 1 " + test::ShellQuote(tone) + " synth 180 sine 440");
        test::RunTool("lame --quiet -b 32 " + test::ShellQuote(tone) + " " + test::ShellQuote(first));
        std::filesystem::remove(tone);
        for (int i = 1; i < kFolderBenchFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04d.mp3", i);
            std::filesystem::create_hard_link(first, music + name);
        }
        RegisterProgramLibraries(catalogue);
        instance = TInstanceData::Create<TKestrovaInstance>(folder.File("root/"), "playout", catalogue);
        instance->Initialize();
    }
    ~TFolderBenchWorld() { instance->Finalize(); }

    std::unique_ptr<TBaseDirectoryBrowserForm> MakePane() {
        TRef<IFactoryClass> kind;
        for (const TRef<IFactoryClass>& candidate : instance->GetFactory()->GetClasses(IBrowserForm::IID))
            if (candidate->GetClassID() == "DirectoryBrowser")
                kind = candidate;
        auto* browser = dynamic_cast<IDirectoryBrowserClass&>(*kind).CreateDirectoryBrowser(
            TInstanceRef(instance.get()), music);
        std::unique_ptr<TBaseDirectoryBrowserForm> pane(static_cast<TBaseDirectoryBrowserForm*>(browser));
        pane->resize(400, 600);
        pane->show();
        return pane;
    }
};

TFolderBenchWorld* g_folderWorld = nullptr;

void WaitListed(TBaseDirectoryBrowserForm& pane) {
    while (pane.Tree()->model()->rowCount(pane.Tree()->rootIndex()) < kFolderBenchFiles)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_FolderPaneListsEveryEntry(benchmark::State& state) {
    for (auto _ : state) {
        auto pane = g_folderWorld->MakePane();
        WaitListed(*pane);
    }
}

void BM_FolderPaneCachesEveryDuration(benchmark::State& state) {
    auto* app = static_cast<TFolderBenchApplication*>(qApp);
    double longest = 0;
    double longestOwn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pane = g_folderWorld->MakePane();
        WaitListed(*pane);
        const std::vector<std::string> paths = pane->ShownPaths();
        app->longestMs = 0;
        app->longestOwnMs = 0;
        state.ResumeTiming();
        for (const std::string& path : paths)
            pane->DurationText(path);
        size_t cached = 0;
        while (cached < paths.size()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            cached = 0;
            for (const std::string& path : paths)
                cached += pane->CachedSeconds(path) != -2;
        }
        longest = std::max(longest, app->longestMs);
        longestOwn = std::max(longestOwn, app->longestOwnMs);
    }
    state.counters["longest_gui_event_ms"] = longest;
    state.counters["longest_pane_event_ms"] = longestOwn;
}

void BM_FileItemsMadeDirectly(benchmark::State& state) {
    IFactory& factory = *g_folderWorld->instance->GetFactory();
    for (auto _ : state) {
        for (int i = 0; i < kFolderBenchFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04d.mp3", i);
            benchmark::DoNotOptimize(factory.CreateFilePlaylistItem(g_folderWorld->music + name, kFileDurationTasks));
        }
    }
}

BENCHMARK(BM_FolderPaneListsEveryEntry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FolderPaneCachesEveryDuration)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FileItemsMadeDirectly)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TFolderBenchApplication application(argc, argv);
    AfterApplicationCreated();
    TQtGuiThreadPumpInstaller pump;
    benchmark::Initialize(&argc, argv);
    {
        TFolderBenchWorld world;
        g_folderWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_folderWorld = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
