#pragma once
// The world of the multiplexer tests: the sound-layer sources' world plus a decoding mixer the
// test pulls frame by frame, timelines of file and silence items, and staircase files whose
// every frame tells which frame of the file it is.

#include "audio/bass_stream_multiplexer.h"
#include "bass_source_fixture.h"
#include "core/files/file_manager.h"
#include "playlist/file_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "sound/mixer.h"

#include <cmath>

namespace kestrova::test {

class TMultiplexerFixture : public TBassSourceFixture {
protected:
    static constexpr uint32_t kMixRate = 8000;

    void SetUp() override {
        TBassSourceFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        playlist = instance->GetFactory()->CreateMultiPlaylist();
    }
    void TearDown() override {
        FreeMultiplexer();
        if (mixer) sound::StreamFree(mixer);
        mixer = 0;
        playlist = nullptr;
        instance->SetFileManager(nullptr);
        TBassSourceFixture::TearDown();
    }

    // A stereo file of seconds at the mixing rate whose frame n holds FrameMark(n).
    std::string StaircaseFile(const std::string& name, TTimeValue seconds, uint32_t channels = 2) {
        const std::string path = folder.File(name);
        WriteFloatWav(path, kMixRate, channels,
                      MarkedFrames(channels, static_cast<int64_t>(seconds * kMixRate)));
        return path;
    }
    // A file of seconds whose every sample is value.
    std::string ConstantFile(const std::string& name, TTimeValue seconds, float value,
                             uint32_t channels = 2) {
        const std::string path = folder.File(name);
        WriteFloatWav(path, kMixRate, channels,
                      std::vector<float>(static_cast<size_t>(seconds * kMixRate) * channels, value));
        return path;
    }
    TRef<TFilePlaylistItem> FileItem(const std::string& path, TTimeValue cueIn = 0,
                                     TTimeValue cueOut = 0) {
        auto file = New<TFilePlaylistItem>(Inst());
        file->SetFilename(path);
        if (cueIn > 0) file->SetCuePosition(ptCueIn, cueIn);
        if (cueOut > 0) file->SetCuePosition(ptCueOut, cueOut);
        return file;
    }
    TRef<IPlaylistItem> SilenceItem(TTimeValue seconds) {
        TRef<IPlaylistItem> silence(instance->GetFactory()->CreateSilencePlaylistItem().get());
        silence->SetDuration(seconds);
        return silence;
    }
    void Add(const TRef<IPlaylistItem>& item, TTimeValue offset, TRegion region = 0) {
        playlist->AddItem(item, offset, false, region, 0);
    }
    template <class T> void Add(const TRef<T>& item, TTimeValue offset, TRegion region = 0) {
        Add(TRef<IPlaylistItem>(item.get()), offset, region);
    }

    void NewMixer(uint32_t channels = 2) {
        mixer = sound::Mixer_StreamCreate(kMixRate, channels,
                                          sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::MIXER_END);
        ASSERT_NE(mixer, 0u);
        mixerChannels = channels;
    }
    TBassStreamMultiplexer* Build(TBassStreamMultiplexer::TOptions options = {}) {
        if (!mixer) NewMixer();
        if (options.Regions.none()) options.Regions.set(0);
        multiplexer = New<TBassStreamMultiplexer>(Inst(), mixer, playlist, options, nullptr).get();
        return multiplexer;
    }
    void FreeMultiplexer() {
        if (multiplexer) multiplexer->Free();
        multiplexer = nullptr;
    }

    // Pulls up to frames frames of the mixer (fewer at its end), letting syncs be delivered.
    std::vector<float> Pull(int64_t frames) {
        std::vector<float> all;
        const uint32_t frameBytes = mixerChannels * sizeof(float);
        std::vector<float> block(static_cast<size_t>(kMixRate / 10) * mixerChannels);
        for (int64_t done = 0; done < frames;) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(frames - done, kMixRate / 10));
            const int32_t got = sound::ChannelGetData(mixer, block.data(), n * frameBytes);
            // Each block's item events are handled before the next block, as a played mixer's
            // would be within a period.
            sound::internal::TSyncDispatcher::Instance().WaitIdle();
            clock.WaitUntilSettled();
            if (got <= 0) break;
            all.insert(all.end(), block.begin(), block.begin() + got / sizeof(float));
            done += got / frameBytes;
        }
        return all;
    }
    int64_t Frames(TTimeValue seconds) const { return std::llround(seconds * kMixRate); }

    TRef<IMultiPlaylist> playlist;
    sound::HSTREAM mixer = 0;
    uint32_t mixerChannels = 2;
    TBassStreamMultiplexer* multiplexer = nullptr;
};

// The frames of a pulled block in which any channel sounds.
struct TSounding {
    int64_t first = -1;
    int64_t count = 0;
    float firstValue = 0;
};
inline TSounding SoundingFrames(const std::vector<float>& samples, uint32_t channels) {
    TSounding result;
    for (size_t i = 0; i < samples.size() / channels; ++i) {
        float peak = 0;
        for (uint32_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(samples[i * channels + c]));
        if (peak == 0) continue;
        if (result.first < 0) {
            result.first = static_cast<int64_t>(i);
            result.firstValue = samples[i * channels];
        }
        ++result.count;
    }
    return result;
}

} // namespace kestrova::test
