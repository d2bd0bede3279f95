// What a player panel pays each time the play position moves a pixel (looked at every 50 ms):
// one 1920 x 200 waveform frame with a 20-point envelope, 12 markers and 20 cue data items, and
// one stereo level meter 300 px long. Compare each with the 50 ms budget.

#include "core/core_registration.h"
#include "core/factory.h"
#include "gui/meters/peakmeter.h"
#include "gui/qt_gui_thread_pump.h"
#include "gui/waveform/waveform_drawing.h"
#include "playlist/cue_data/marker_cue_data_item.h"
#include "playlist/cueable_playlist_item.h"
#include "support/test_instance.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

using namespace kestrova;

namespace {

// Measures two drawing paths with Google Benchmark: a waveform frame painted into an off-screen
// image, and a level meter ticked and rendered. The two small classes here supply what the drawing
// code reads, a cueable item that can be created and a level source with constant values. Each
// benchmark builds its objects in an inner block, times only the loop, and lets the block release
// its references before it waits for the instance to be free. The main function sets up Qt and the
// core interfaces first, because the benchmarks depend on both.
class TBenchItem : public TCueablePlaylistItem {
    KESTROVA_CLASS(TBenchItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "BenchItem"; }
};
KESTROVA_CLASS_IMPL(TBenchItem)

class TBenchLevels : public TUpdateObject, public virtual ILevelInfo {
    KESTROVA_CLASS(TBenchLevels)
public:
    using TUpdateObject::TUpdateObject;
    static std::string GetClassID() { return "BenchLevels"; }
    // Must agree with the number of entries GetLevels fills in.
    int32_t GetLevelChannelCount() override { return 2; }
    bool GetLevels(TLevelArray& oLevels) override {
        // One channel lies below 1.0 and one just above it. The values never change, so each tick
        // gets the same input.
        oLevels = {0.7f, 1.02f};
        return true;
    }
};
KESTROVA_CLASS_IMPL(TBenchLevels)

void BM_DrawWaveformFrame(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    // Declared after the instance and therefore destroyed before it, which is why the instance has
    // to let go of it at the end.
    TFactory factory(*instance);
    instance->SetFactory(&factory);
    const TInstanceRef inst(instance.get());
    {
        auto item = New<TBenchItem>(inst);
        const TTimeValue duration = 240;
        item->SetDuration(duration);
        item->SetAmplification(-3);
        // Sets the position types numbered 0 to 11 at 10, 28 and so on up to 10 + 11 * 18 = 208,
        // all inside the 240 of the duration.
        for (int i = 0; i < 12; ++i)
            item->SetCuePosition(static_cast<TCuePositionType>(i), 10 + i * 18.0);
        // Comes after the loop so that 235 stands even if the loop's numbers include this type.
        item->SetCuePosition(ptCueOut, 235);
        // Points run from 5 to 5 + 19 * 11.5 = 223.5, with values stepping 0, -2 ... -12 and then
        // starting again at 0.
        for (int i = 0; i < 20; ++i)
            item->GetVolumeEnvelope()->AddPoint(5 + i * 11.5, -(i % 7) * 2.0f, "");
        for (int i = 0; i < 20; ++i)
            item->GetCueData()->Add(
                TRef<IInterface>(New<TMarkerCueDataItem>(inst, 3 + i * 11.7).get()));
        TSingleArray data(1920);
        // One value per pixel column, between 0 and 1; a hump is about 63 columns wide, so roughly
        // 30 of them cross the image.
        for (size_t x = 0; x < data.size(); ++x)
            data[x] = static_cast<float>(std::fabs(std::sin(x * 0.05)));
        TWaveformSkin skin;
        QImage image(1920, 200, QImage::Format_RGB32);
        TWaveformFrame frame;
        // The frame takes plain pointers to the instance, data, item and skin, so these must
        // outlive the loop.
        frame.Instance = instance.get();
        frame.Rect = image.rect();
        frame.Data = &data;
        frame.Position = 120;
        // 1920 / 240 = 8 pixels for each unit of time, so the whole item fills the width and
        // position 120 falls 960 pixels from its start.
        frame.Resolution = 1920 / duration;
        frame.Item = item.get();
        frame.Skin = &skin;
        frame.Options = {woCurrentPositionLine, woCurrentPositionColor, woCueData,
                         woCueDataLabel,        woCueDataPosition,      woFadeEnvelope,
                         woVolumeEnvelope};
        for (auto _ : state) {
            // The painter is made and ended in each round, so its set-up is part of the measured
            // time. It must end before the pixels are read.
            QPainter painter(&image);
            DrawWaveformPeaks(painter, frame);
            painter.end();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    // Placed after the block so that the item and the other local references are already gone.
    instance->WaitUntilSoleReference(5000);
    instance->SetFactory(nullptr);
}
BENCHMARK(BM_DrawWaveformFrame)->Unit(benchmark::kMillisecond);

void BM_PaintStereoPeakmeter(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    const TInstanceRef inst(instance.get());
    {
        auto levels = New<TBenchLevels>(inst);
        TPeakmeter meter(nullptr, inst);
        meter.resize(304, 20);
        meter.SetLevelInfo(TRef<ILevelInfo>(levels.get()));
        // A first tick outside the loop keeps the meter's first reading of the levels out of the
        // measured time.
        meter.Tick();
        for (auto _ : state) {
            meter.Tick();
            benchmark::DoNotOptimize(meter.Render().constBits());
        }
    }
    instance->WaitUntilSoleReference(5000);
}
BENCHMARK(BM_PaintStereoPeakmeter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Qt reads this variable while the application object is constructed, so it must be set before
    // that. The offscreen platform needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    RegisterCoreInterfaces();
    TQtGuiThreadPumpInstaller pump;
    // QApplication has already taken its own options out of argc and argv, and this call takes out
    // the benchmark ones.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
