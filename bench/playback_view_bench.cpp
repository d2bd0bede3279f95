// What the playlist view costs in the GUI thread, beside its 50 ms refresh period: a view of a
// 2,000-item playout playlist (two players, one playing with its position shown and the ramp
// overlay on, twelve skin rules) in an 800 x 600 offscreen window. Measured: the first paint of
// the visible rows with every row's fonts and colours cold, a repaint with warm caches, and one
// UpdateOverlay with the repaint of what it invalidated. The row sync itself is
// bench_list_view_sync's.

#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/core_registration.h"
#include "core/enum_names.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "gui/application_setup.h"
#include "gui/qt_gui_thread_pump.h"
#include "playlist/playlist_registration.h"
#include "playlist/silence_playlist_item.h"
#include "playout/playback_control.h"
#include "playout/playout_registration.h"
#include "support/fake_playback_device.h"
#include "support/silent_sources.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "window/playback_tree_view.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>

using namespace kestrova;

namespace {

// The playlist, its players and the view, made once for every measurement.
struct TPlaybackViewBenchWorld {
    TPlaybackViewBenchWorld() {
        WriteBytesTo(folder.Path() + "/skin.ini",
                     "[Playlist0]\nAlternateRowColor=#F0F0F0\nPlayingRowColor=#C0FFC0\n"
                     "NextRowColor=#FFFFC0\nHistoryFontColor=#808080\nMusicRowColor=#FFFFFF\n"
                     "JingleRowColor=#E0E0FF\nPlayingTitleFontSize=18\nPlayingTitleFontStyle=1\n"
                     "MusicTitleFontName=Arial\nUnderrunRowColor=#0000C0\n"
                     "Music1TitleFontSize=12\nBreakRowColor=#FF00FF\n"
                     "OverlayPosition=SE\nOverlayPaddingX=10\nOverlayPaddingY=10\n");
        instance = test::NewTestInstance();
        TInstanceRef inst(instance.get());
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlaylistCreators(*factory);
        RegisterPlayoutCreators(*factory);
        instance->SetFactory(factory.get());
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        device = MakeRef<test::TFakePlaybackDevice>("TEST:1", TPlaybackDeviceCapabilities{}, "Test 1");
        test::BuildSilenceOn(*device, inst);
        devices = New<TPlaybackDeviceList>(inst);
        devices->Add(TRef<IInterface>(device.get()));
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
        deviceConfig = New<TAudioDeviceConfig>(inst);
        instance->SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        control = New<TPlaybackControl>(inst, 0);
        control->SetPrebufferCount(0);
        {
            TUpdateBracket bracket(control.get());
            for (int i = 0; i < 2000; ++i) {
                TRef<IPlaylistItem> item(New<TSilencePlaylistItem>(inst).get());
                item->SetDuration(i == 0 ? 3600 : 180);
                item->SetCuePosition(ptRamp1, 1800);
                item->SetTitle("Title of item " + std::to_string(i + 1));
                item->SetItemType(i % 3 == 0 ? pitJingle : pitMusic);
                control->Add(IBaseList::TItem(item.get()));
            }
        }
        control->GetPlayer(0).LoadItem(control->GetItem(0), false);
        // The build finishes on the loader thread.
        for (int wait = 0; wait < 500 && control->GetPlayer(0).GetState() != psLoaded; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        control->GetPlayer(0).DoStart();
        control->GetPlayer(1).LoadItem(control->GetItem(1), false);
        view = std::make_unique<TPlaybackTreeView>(nullptr, inst, control);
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
        instance->ReleaseParts();
        deviceConfig = nullptr;
        devices = nullptr;
        device = nullptr;
        instance->WaitUntilSoleReference(5000);
        instance->SetFactory(nullptr);
    }
    static void WriteBytesTo(const std::string& path, const std::string& text) {
        test::WriteBytes(path, text);
    }

    test::TTempFolder folder;
    TRef<test::TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<test::TFakePlaybackDevice> device;
    TRef<TPlaybackDeviceList> devices;
    TRef<TAudioDeviceConfig> deviceConfig;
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
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    AfterApplicationCreated();
    RegisterCoreInterfaces();
    TQtGuiThreadPumpInstaller pump;
    benchmark::Initialize(&argc, argv);
    {
        TPlaybackViewBenchWorld world;
        g_playbackViewWorld = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_playbackViewWorld = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
