#pragma once
// The world of the sound-card tests: the sound-layer sources' world with a configuration and a
// playback device list, the cards of the private test sound server, tones made at test time, and
// recordings of the sinks' monitors with the measures taken from them.

#include "audio/bass_native_physical_playback_device.h"
#include "bass_source_fixture.h"
#include "core/audio_device_list.h"
#include "core/format.h"
#include "sound/device.h"
#include "support/memory_configuration.h"
#include "support/pulse_test_server.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

inline constexpr const char* kSixMap = "front-left,front-right,rear-left,rear-right,front-center,lfe";
// The test server's two sinks as its start script loads them.
inline const std::string kSixSinkModule =
    std::string("load-module module-null-sink sink_name=kestrova_six sink_properties=device.description=KestrovaSix "
                "rate=44100 channels=6 format=float32le channel_map=") +
    kSixMap + " norewinds=1";
inline const std::string kStereoSinkModule =
    "load-module module-null-sink sink_name=kestrova_stereo sink_properties=device.description=KestrovaStereo "
    "rate=44100 channels=2 format=float32le norewinds=1";

// A fade heard on one channel: where its ramp begins (seconds after the tone is first heard at
// full level) and how long a straight line through its 10 ms windows takes from full to nothing;
// worst is the largest distance of a window from that line.
struct THeardRamp {
    bool found = false;
    double beginsAfter = 0;
    double seconds = 0;
    double worst = 0;
};
inline THeardRamp MeasureHeardRamp(const std::vector<float>& samples, uint32_t channels, uint32_t rate,
                                   double level) {
    const size_t window = rate / 100;
    std::vector<double> peaks;
    for (size_t start = 0; start + window <= samples.size() / channels; start += window) {
        double peak = 0;
        for (size_t f = start; f < start + window; ++f)
            peak = std::max(peak, std::fabs(double(samples[f * channels])));
        peaks.push_back(peak);
    }
    THeardRamp ramp;
    const double full = level * 0.98;
    const auto loud = std::find_if(peaks.begin(), peaks.end(), [&](double p) { return p > full; });
    if (loud == peaks.end()) return ramp;
    const auto fadeStart = std::find_if(loud, peaks.end(), [&](double p) { return p < full; });
    const auto fadeEnd = std::find_if(fadeStart, peaks.end(), [&](double p) { return p < level / 100; });
    if (fadeEnd == peaks.end() || fadeEnd - fadeStart < 2) return ramp;
    // Least-squares line through the ramp's windows; its run from full level to zero is the fade.
    const size_t n = static_cast<size_t>(fadeEnd - fadeStart);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double y = fadeStart[static_cast<ptrdiff_t>(i)];
        sx += double(i), sy += y, sxx += double(i) * double(i), sxy += double(i) * y;
    }
    const double slope = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
    const double offset = (sy - slope * sx) / double(n);
    for (size_t i = 0; i < n; ++i)
        ramp.worst = std::max(ramp.worst, std::fabs(fadeStart[static_cast<ptrdiff_t>(i)] - (offset + slope * double(i))));
    ramp.found = true;
    ramp.seconds = level / -slope / 100;
    ramp.beginsAfter = double(fadeStart - loud) / 100;
    return ramp;
}


class TSoundCardFixture : public TBassSourceFixture {
protected:
    void SetUp() override {
        TBassSourceFixture::SetUp();
        sound::SetPlaybackDeviceNameStore(std::make_shared<sound::TMemoryDeviceNameStore>());
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        devices = New<TPlaybackDeviceList>(Inst());
        instance->SetPlaybackDevices(TRef<IPlaybackDeviceList>(devices.get()));
    }
    void TearDown() override {
        sources.clear();
        cards.clear();
        if (devices) devices->Clear();
        devices = nullptr;
        instance->SetPlaybackDevices(nullptr);
        sound::internal::TSyncDispatcher::Instance().WaitIdle();
        TBassSourceFixture::TearDown();
        sound::SetPlaybackDeviceNameStore(nullptr);
        sound::SetDevice(0);
    }
    // Numbers the sinks (stereo 1, six 2) and makes the cards in the mode given.
    void MakeCards(const std::string& mode = "SoftwareMixing", int32_t count = 2) {
        for (int32_t n = 1; n <= count; ++n) {
            config->WriteString("bass", Format("Device %d", n), "Mode", mode);
            cards.push_back(New<TBassNativePhysicalPlaybackDevice>(Inst(), n));
        }
    }
    std::vector<std::string> DeviceIDs() {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < devices->GetCount(); ++i) ids.push_back(devices->GetAudioDevice(i)->GetID());
        return ids;
    }
    TRef<IPlaybackDevice> Device(const std::string& id) {
        const int32_t index = devices->IndexOfID(id);
        EXPECT_GE(index, 0) << id;
        return devices->GetItem(index);
    }
    bool Initialised(int32_t card) {
        sound::TDeviceInfo info;
        return sound::GetDeviceInfo(static_cast<uint32_t>(card), info) && (info.flags & sound::DEVICE_INIT) != 0;
    }
    int SinkInputs() {
        std::istringstream lines(TPulseTestServer::Instance().PactlOutput("list short sink-inputs"));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) ++count;
        return count;
    }
    // A tone file of amplitude 0.5.
    std::string ToneOf(double frequency, double seconds, uint32_t rate = kRate) {
        const std::string path = folder.File(Format("tone%d_%d.wav", static_cast<int>(frequency), static_cast<int>(rate)));
        WriteFloatWav(path, rate, 2, Tone(frequency, 0.5f, rate, 2, static_cast<int64_t>(seconds * rate)));
        return path;
    }
    TRef<IAudioSource> Play(const std::string& deviceID, const std::string& path) {
        TRef<IAudioSource> source = Device(deviceID)->BuildFileSource(TRef<IPlaylistItem>(item.get()), path);
        source->Start();
        sources.push_back(source);
        return source;
    }
    // Peak of each channel over the recording.
    static std::vector<double> Peaks(const std::vector<float>& samples, uint32_t channels) {
        std::vector<double> peaks(channels, 0.0);
        for (size_t i = 0; i < samples.size(); ++i)
            peaks[i % channels] = std::max(peaks[i % channels], std::fabs(double(samples[i])));
        return peaks;
    }
    // Records a sink's monitor while play runs and for ms of the monitor's sound after: counted
    // in what reached the recording, so a busy machine that delays it cuts nothing off.
    std::vector<float> Record(const std::string& sink, const std::function<void()>& play, int ms) {
        const bool six = sink == "kestrova_six";
        TMonitorRecording recording(sink, six ? 6 : 2, six ? kSixMap : "front-left,front-right",
                                    folder.File(sink + ".raw"));
        EXPECT_TRUE(recording.Start());
        play();
        EXPECT_TRUE(recording.RecordFor(ms / 1000.0));
        return recording.Stop();
    }

    TRef<TMemoryConfiguration> config;
    TRef<TPlaybackDeviceList> devices;
    std::vector<TRef<TBassNativePhysicalPlaybackDevice>> cards;
    std::vector<TRef<IAudioSource>> sources;
};

} // namespace kestrova::test
