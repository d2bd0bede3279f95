// What the player panels cost in the GUI thread, beside their 50 ms update tick, the budget they
// share with the playlist view's refresh: one TimerTick() of a panel whose player is playing,
// with its item progress bar, peak meter and status line then painted into an offscreen image,
// for one panel and for eight (a playlist of eight playing players, a panel each).

#include "gui/meters/peakmeter.h"
#include "offscreen_bench_main.h"
#include "playout_bench_world.h"
#include "window/ordinary_player_form.h"

#include <QImage>
#include <QPainter>

using namespace kestrova;

namespace {

constexpr int kPanelBenchPlayers = 8;

// A playlist of eight players, each playing a 180 s item with a ramp ahead, and a panel each.
struct TPlayerPanelBenchWorld {
    TPlayerPanelBenchWorld() {
        TPlaybackControl& control = *world.control;
        control.SetPlayerCount(kPanelBenchPlayers);
        for (int i = 0; i < kPanelBenchPlayers; ++i) {
            TRef<IPlaylistItem> item = world.Silence(180, "Title of item " + std::to_string(i + 1));
            item->SetCuePosition(ptRamp1, 120);
            control.Add(IBaseList::TItem(item.get()));
        }
        for (int i = 0; i < kPanelBenchPlayers; ++i) {
            world.Load(i, i);
            control.GetPlayer(i).DoStart();
            auto* panel = RunFormCreate(
                new TOrdinaryPlayerForm(nullptr, world.Inst(), control.GetPlayer(i), world.control));
            panel->UpdateTimer().stop();
            panel->resize(420, CalcPlayerFormHeight(*panel));
            panel->show();
            panels.emplace_back(panel);
        }
        QCoreApplication::processEvents();
    }
    ~TPlayerPanelBenchWorld() { panels.clear(); }

    bench::TPlayoutBenchWorld world;
    std::vector<std::unique_ptr<TOrdinaryPlayerForm>> panels;
};

TPlayerPanelBenchWorld* g_playerPanelWorld = nullptr;

// One tick of a panel and the paint of its live parts into image.
void TickAndPaintPanel(TOrdinaryPlayerForm& panel, QImage& image) {
    panel.TimerTick();
    panel.Peakmeter()->Tick();
    QPainter painter(&image);
    int y = 0;
    for (QWidget* part : {panel.ProgressBar(), panel.StatusLine(),
                          static_cast<QWidget*>(panel.Peakmeter())}) {
        part->render(&painter, QPoint(0, y));
        y += part->height();
    }
}

void BM_PlayerPanelTick(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    QImage image(420, 400, QImage::Format_ARGB32_Premultiplied);
    std::string time;
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            TickAndPaintPanel(*g_playerPanelWorld->panels[i], image);
    time = g_playerPanelWorld->panels[0]->GetTimeText();
    state.SetLabel(std::to_string(count) + " panel(s) of the 50 ms tick, time \"" + time + "\"");
}
BENCHMARK(BM_PlayerPanelTick)->Arg(1)->Arg(kPanelBenchPlayers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunOffscreenBenchmarks(argc, argv, [] {
        TPlayerPanelBenchWorld world;
        g_playerPanelWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_playerPanelWorld = nullptr;
    });
}
