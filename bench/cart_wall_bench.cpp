// What the cart wall costs in the GUI thread beside its pads' 50 ms tick: a window of 8 x 6 pads
// (each with its panel) and the progress panel over a real engine, offscreen. One round is every
// pad panel's TimerTick() and the progress panel's Tick(), with nothing playing and with eight
// pads playing. A pad's tick works only while its source plays, it pre-listens or it shows
// backtiming, so the idle round should cost next to nothing.

#include "offscreen_bench_main.h"
#include "playout/playback_engine.h"
#include "playout_bench_world.h"
#include "window/cart_player_form.h"
#include "window/cart_wall_form.h"
#include "window/progress_panel.h"

#include <memory>

using namespace kestrova;

namespace {

constexpr int kCartBenchPlaying = 8;

// An engine of one playlist and an 8 x 6 cart wall whose pads each hold a 180 s silence item,
// the cart wall window over it and the progress panel.
struct TCartWallBenchWorld {
    TCartWallBenchWorld() {
        test::WriteBytes(world.folder.Path() + "/Kestrova.ini",
                         "[General]\nPlaylistCount=1\n[Cartwall]\nEnabled=on\nPlayerCountX=8\n"
                         "PlayerCountY=6\n[Player0_0]\nAutoLoad=off\n[Player0_1]\nAutoLoad=off\n");
        world.instance->SetConfig(TIniFileConfiguration::Create(world.folder.Path()));
        engine = New<TPlaybackEngine>(world.Inst(), false);
        engine->Initialize();
        wall = engine->GetCartwallControl();
        for (int32_t pad = 0; pad < wall->GetPlayerCount(); ++pad)
            wall->GetPlayer(pad).GetStack()->Add(
                IBaseList::TItem(world.Silence(180, "Cart " + std::to_string(pad + 1)).get()));
        for (int32_t pad = 0; pad < wall->GetPlayerCount(); ++pad) WaitForState(pad, psLoaded);
        form.reset(TCartWallForm::Create(nullptr, world.Inst(), wall, true));
        for (int i = 0; i < form->PanelCount(); ++i) form->Panel(i).UpdateTimer().stop();
        form->AdjustWidth();
        form->AdjustHeight();
        form->show();
        progress = std::make_unique<TProgressPanel>(nullptr, world.Inst(), TRef<IEngine>(engine.get()));
        progress->UpdateTimer().stop();
        progress->resize(form->width(), TProgressPanel::kPanelHeight);
        progress->show();
        QCoreApplication::processEvents();
    }
    ~TCartWallBenchWorld() {
        progress.reset();
        form.reset();
        wall = nullptr;
        engine->Finalize();
        engine = nullptr;
    }

    void WaitForState(int32_t pad, TPlayerState state) {
        for (int wait = 0; wait < 500 && wall->GetPlayer(pad).GetState() != state; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The first count pads play, the others do not.
    void StartPads(int count) {
        for (int32_t pad = 0; pad < wall->GetPlayerCount(); ++pad) {
            ICartPlayerControl& player = wall->GetPlayer(pad);
            const bool playing = player.GetState() == psPlaying;
            if (pad < count && !playing) {
                player.Start();
                WaitForState(pad, psPlaying);
            } else if (pad >= count && playing) {
                player.Stop();
                for (int wait = 0; wait < 500 && player.GetState() == psPlaying; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    int PlayingPads() {
        int playing = 0;
        for (int32_t pad = 0; pad < wall->GetPlayerCount(); ++pad)
            playing += wall->GetPlayer(pad).GetState() == psPlaying;
        return playing;
    }
    void Round() {
        for (int i = 0; i < form->PanelCount(); ++i) form->Panel(i).TimerTick();
        progress->Tick();
    }

    bench::TPlayoutBenchWorld world;
    TRef<TPlaybackEngine> engine;
    TRef<ICartWallControl> wall;
    std::unique_ptr<TCartWallForm> form;
    std::unique_ptr<TProgressPanel> progress;
};

TCartWallBenchWorld* g_cartWallWorld = nullptr;

void BM_CartWallRound(benchmark::State& state) {
    TCartWallBenchWorld& world = *g_cartWallWorld;
    world.StartPads(static_cast<int>(state.range(0)));
    // The paints the ticks asked for, before the round is timed.
    QCoreApplication::processEvents();
    for (auto _ : state) world.Round();
    state.SetLabel(std::to_string(world.form->PanelCount()) + " pads, " +
                   std::to_string(world.PlayingPads()) + " playing, one round of the 50 ms tick");
}
BENCHMARK(BM_CartWallRound)->Arg(0)->Arg(kCartBenchPlaying)->Unit(benchmark::kMicrosecond);

// The same round followed by the paints it asked for, as the event loop does them.
void BM_CartWallRoundPainted(benchmark::State& state) {
    TCartWallBenchWorld& world = *g_cartWallWorld;
    world.StartPads(static_cast<int>(state.range(0)));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        world.Round();
        QCoreApplication::processEvents();
    }
    state.SetLabel(std::to_string(world.form->PanelCount()) + " pads, " +
                   std::to_string(world.PlayingPads()) + " playing, the round and its paints");
}
BENCHMARK(BM_CartWallRoundPainted)->Arg(0)->Arg(kCartBenchPlaying)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreenBenchmarks(argc, argv, [] {
        TCartWallBenchWorld world;
        g_cartWallWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_cartWallWorld = nullptr;
    });
}
