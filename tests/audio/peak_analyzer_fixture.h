#pragma once
// The peak analyzer tests' world: the audio tests' instance on the manual clock with a real file
// manager and a graphical cueing module whose peak cache lives in memory; items over WAV files
// that the tests write or make with sox; an item that counts its file opens and can hand out a
// stream that counts what is read through it.

#include "audio/bass_peak_analyzer.h"
#include "audio_test_support.h"
#include "core/files/file_manager.h"
#include "core/module_list.h"
#include "graph_test_support.h"
#include "playlist/file_playlist_item.h"
#include "sound_test_support.h"
#include "support/fake_cueing_module.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace kestrova::test {

// Forwards to a file's stream, counting the bytes read; notes its own end.
class TPeakWatchStream final : public TRefCounted, public IStream {
public:
    TPeakWatchStream(TRef<IStream> inner, std::shared_ptr<std::atomic<int64_t>> bytesRead,
                     std::shared_ptr<std::atomic<bool>> freed)
        : m_inner(std::move(inner)), m_bytesRead(std::move(bytesRead)), m_freed(std::move(freed)) {}
    ~TPeakWatchStream() override { m_freed->store(true); }
    void Lock() override { m_inner->Lock(); }
    void Unlock() override { m_inner->Unlock(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_inner->Seek(offset, origin); }
    int32_t Read(void* buffer, int32_t count) override {
        const int32_t n = m_inner->Read(buffer, count);
        if (n > 0) m_bytesRead->fetch_add(n);
        return n;
    }
    int64_t GetSize() override { return m_inner->GetSize(); }

private:
    TRef<IStream> m_inner;
    std::shared_ptr<std::atomic<int64_t>> m_bytesRead;
    std::shared_ptr<std::atomic<bool>> m_freed;
};

class TPeakCountingItem : public TFilePlaylistItem {
    KESTROVA_CLASS(TPeakCountingItem)
public:
    using TFilePlaylistItem::TFilePlaylistItem;
    static std::string GetClassID() { return "PeakCountingFile"; }
    TRef<IStream> CreateFileStream() override {
        ++Opens;
        TRef<IStream> stream = TFilePlaylistItem::CreateFileStream();
        if (!Watch) return stream;
        return TRef<IStream>(new TPeakWatchStream(stream, BytesRead, StreamFreed));
    }
    std::atomic<int> Opens{0};
    bool Watch = false;
    std::shared_ptr<std::atomic<int64_t>> BytesRead = std::make_shared<std::atomic<int64_t>>(0);
    std::shared_ptr<std::atomic<bool>> StreamFreed = std::make_shared<std::atomic<bool>>(false);
};
inline KESTROVA_CLASS_IMPL(TPeakCountingItem)

class TPeakAnalyzerFixture : public TAudioFixture {
protected:
    static constexpr uint32_t kPeakRate = 44100;
    static constexpr int64_t kPeakFrames = 441000; // 10 s
    static constexpr size_t kPeakSpike = 2 * 132300 + 1; // the right channel at 3.000 s

    void SetUp() override {
        TAudioFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        cache = New<TFakeGraphicalCueingModule>(Inst());
        cache->SetMinCacheDuration(120.0);
        SetCacheLoaded(true);
    }
    void TearDown() override {
        analyzers.clear();
        cache = nullptr;
        instance->ReleaseParts();
        TAudioFixture::TearDown();
    }

    // Whether the instance's modules hold the cueing module; analyzers look for it when made.
    void SetCacheLoaded(bool loaded) {
        auto modules = MakeRef<TModuleList>();
        if (loaded) modules->Add(TRef<IModule>(cache.get()));
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }

    // A sine whose amplitude rises from 0.1 to 0.9 over 10 s, stereo float, with one sample of
    // 0.95 on the right channel at 3.000 s.
    static const std::vector<float>& RampSamples() {
        static const std::vector<float> samples = [] {
            std::vector<float> s(static_cast<size_t>(kPeakFrames) * 2);
            for (int64_t f = 0; f < kPeakFrames; ++f) {
                const double t = static_cast<double>(f) / kPeakRate;
                const double amplitude = 0.1 + 0.8 * t / 10.0;
                const float left = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * t));
                const float right = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * t + 1.0));
                s[static_cast<size_t>(2 * f)] = left;
                s[static_cast<size_t>(2 * f + 1)] = right;
            }
            s[kPeakSpike] = 0.95f;
            return s;
        }();
        return samples;
    }
    std::string WriteRamp(const std::string& name = "ramp.wav") {
        const std::string path = folder.File(name);
        WriteFloatWav(path, kPeakRate, 2, RampSamples());
        return path;
    }
    // Seconds of an 8 kHz mono 16-bit sine made by sox: the long items.
    std::string MakeSoxSine(const std::string& name, int seconds) {
        const std::string path = folder.File(name);
        EXPECT_EQ(RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", path, "synth",
                           std::to_string(seconds), "sine", "440", "vol", "0.5"}),
                  0);
        return path;
    }

    // The largest |x| of each run of perValue interleaved samples from first on, 4096 values
    // (a chunk's scan reads on past its own part of the file until it has them).
    static TPeakData BruteForcePeaks(const std::vector<float>& samples, size_t first, size_t perValue) {
        TPeakData values{};
        for (size_t i = 0; first + i < samples.size(); ++i) {
            const size_t value = i / perValue;
            if (value >= values.size()) break;
            values[value] = std::max(values[value], std::fabs(samples[first + i]));
        }
        return values;
    }

    template <class TItem = TPeakCountingItem> TRef<TItem> NewPeakItem(const std::string& path, TTimeValue duration) {
        auto item = New<TItem>(Inst());
        item->SetFilename(path);
        item->SetDuration(duration);
        return item;
    }
    TRef<TBassPeakAnalyzer> NewAnalyzer(const TRef<IPlaylistItem>& item) {
        auto analyzer = New<TBassPeakAnalyzer>(Inst());
        Observe(analyzer);
        analyzer->Initialize(item);
        analyzers.push_back(analyzer);
        return analyzer;
    }
    int DataReadyCount() {
        const std::vector<std::string> types = Notifications();
        return static_cast<int>(std::count(types.begin(), types.end(), std::string(kDataReadyMessage)));
    }
    // The level-0 block of a whole item's request at Ratio 1.
    static TSingleArray Values(const TRef<TBassPeakAnalyzer>& analyzer, TTimeValue offset, double resolution,
                               size_t count, bool* exact = nullptr) {
        TSingleArray data(count, 0.0f);
        const bool result = analyzer->GetData(offset, resolution, data);
        if (exact) *exact = result;
        return data;
    }
    std::vector<TFakeGraphicalCueingModule::TBlockCall> ReadsOfLevel(int32_t level) {
        std::vector<TFakeGraphicalCueingModule::TBlockCall> reads;
        for (const auto& call : cache->Reads())
            if (call.Level == level) reads.push_back(call);
        return reads;
    }

    TTempFolder folder;
    TRef<TFakeGraphicalCueingModule> cache;
    std::vector<TRef<TBassPeakAnalyzer>> analyzers;
};

} // namespace kestrova::test
