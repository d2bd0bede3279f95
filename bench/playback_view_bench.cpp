// What the playlist view costs in the GUI thread, beside its 50 ms refresh period: a view of a
// 2,000-item playout playlist (two players, one playing with its position shown and the ramp
// overlay on, twelve skin rules) in an 800 x 600 offscreen window. Measured: the first paint of
// the visible rows with every row's fonts and colours cold, a repaint with warm caches, and one
// UpdateOverlay with the repaint of what it invalidated. The row sync itself is
// bench_list_view_sync's.

#include "core/enum_names.h"
#include "offscreen_bench_main.h"
#include "playout_bench_world.h"
#include "window/playback_tree_view.h"

using namespace kestrova;

namespace {

// The playlist, its players and the view, made once for every measurement.
struct TPlaybackViewBenchWorld {
    TPlaybackViewBenchWorld()
        : world("[Playlist0]\nAlternateRowColor=#F0F0F0\nPlayingRowColor=#C0FFC0\n"
                "NextRowColor=#FFFFC0\nHistoryFontColor=#808080\nMusicRowColor=#FFFFFF\n"
                "JingleRowColor=#E0E0FF\nPlayingTitleFontSize=18\nPlayingTitleFontStyle=1\n"
                "MusicTitleFontName=Arial\nUnderrunRowColor=#0000C0\n"
                "Music1TitleFontSize=12\nBreakRowColor=#FF00FF\n"
                "OverlayPosition=SE\nOverlayPaddingX=10\nOverlayPaddingY=10\n"),
          control(world.control) {
        {
            TUpdateBracket bracket(control.get());
            for (int i = 0; i < 2000; ++i) {
                TRef<IPlaylistItem> item =
                    world.Silence(i == 0 ? 3600 : 180, "Title of item " + std::to_string(i + 1));
                item->SetCuePosition(ptRamp1, 1800);
                item->SetItemType(i % 3 == 0 ? pitJingle : pitMusic);
                control->Add(IBaseList::TItem(item.get()));
            }
        }
        world.Load(0, 0);
        control->GetPlayer(0).DoStart();
        control->GetPlayer(1).LoadItem(control->GetItem(1), false);
        view = std::make_unique<TPlaybackTreeView>(nullptr, world.Inst(), control);
        view->RefreshTimer().stop();
        view->resize(800, 600);
        view->show();
        QCoreApplication::processEvents();
        view->DeliverPendingMessages();
        view->UpdateOverlay();
        QCoreApplication::processEvents();
    }
    ~TPlaybackViewBenchWorld() {
        view.reset();
        control = nullptr;
    }

    bench::TPlayoutBenchWorld world;
    TRef<TPlaybackControl> control;
    std::unique_ptr<TPlaybackTreeView> view;
};

TPlaybackViewBenchWorld* g_playbackViewWorld = nullptr;

void BM_PlaybackViewFirstPaint(benchmark::State& state) {
    TPlaybackTreeView& view = *g_playbackViewWorld->view;
    for (auto _ : state) {
        state.PauseTiming();
        view.ReinitAllRows(); // every row's state, colour and fonts cold
        state.ResumeTiming();
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_PlaybackViewFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PlaybackViewWarmRepaint(benchmark::State& state) {
    TPlaybackTreeView& view = *g_playbackViewWorld->view;
    view.viewport()->repaint();
    for (auto _ : state)
        view.viewport()->repaint();
}
BENCHMARK(BM_PlaybackViewWarmRepaint)->Unit(benchmark::kMillisecond);

void BM_PlaybackViewRefresh(benchmark::State& state) {
    TPlaybackTreeView& view = *g_playbackViewWorld->view;
    for (auto _ : state) {
        view.UpdateOverlay();
        QCoreApplication::processEvents(); // paints what the refresh invalidated
    }
    state.SetLabel("overlay \"" + view.OverlayText() + "\", player 1 " +
                   PlayerStateToStr(g_playbackViewWorld->control->GetPlayer(0).GetState()));
}
BENCHMARK(BM_PlaybackViewRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreenBenchmarks(argc, argv, [] {
        TPlaybackViewBenchWorld world;
        g_playbackViewWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_playbackViewWorld = nullptr;
    });
}
