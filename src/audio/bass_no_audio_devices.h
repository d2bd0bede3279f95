#pragma once
// The silent devices: a playback device that plays every item like a sound card, in real time
// on the program's clock, with the audio going nowhere, and an input of endless silence. The
// audio module adds them after the real devices; the device configuration falls back to them.

#include "audio/base_bass_mix_playback_device.h"
#include "audio/base_record_device.h"
#include "audio/bass_record_device.h"
#include "core/simple_thread.h"

#include <memory>

namespace kestrova {

// A decoding mixer pulled at the pace of the clock by "NoAudioPullThread": whenever the clock is
// ahead of what the mixer has decoded, one level slice (20 ms) is decoded and dropped. So the
// sources in it never run ahead of the clock, and catch up in quick passes after a jump.
class TBassNoAudioMixer : public TRefCounted, public virtual IBassMixer {
public:
    // EBassAudio "BASS_Mixer_StreamCreate: ..." when the mixer cannot be made: the silent
    // device is the last fallback and must not fail without a word.
    TBassNoAudioMixer();
    ~TBassNoAudioMixer() override;

    uint32_t GetChannel() override { return m_mixer; }
    int32_t GetChannelCount() override { return 2; }
    int32_t GetSamplerate() override { return 44100; }

    // Milliseconds of audio the mixer has decoded.
    int64_t DecodedMs() const;
    // Passes of the pull thread that decoded a slice.
    int64_t PullCount() const { return m_pulls.load(); }

private:
    void Pull(TSimpleThread& iThread);

    sound::HSTREAM m_mixer = 0;
    int64_t m_startTime = 0;
    std::atomic<int64_t> m_pulls{0};
    std::unique_ptr<TSimpleThread> m_pullThread;
};

class TBassNoPlaybackDevice : public TBaseBassMixPlaybackDevice, public virtual INoAudioDevice {
    KESTROVA_CLASS(TBassNoPlaybackDevice)
public:
    explicit TBassNoPlaybackDevice(const TInstanceRef& iInstance);

    std::string GetID() override { return "NOAUDIO"; }
    std::string GetDisplayName() override;

protected:
    // The one silent mixer, for every source.
    TRef<IBassMixer> DoGetMixer() override { return m_mixer; }

private:
    TRef<IBassMixer> m_mixer;
};

class TBassNoRecordDevice : public TBaseRecordDevice, public virtual INoAudioDevice, public virtual IBassRecordDevice {
    KESTROVA_CLASS(TBassNoRecordDevice)
public:
    explicit TBassNoRecordDevice(const TInstanceRef& iInstance) : TBaseRecordDevice(iInstance) {}

    std::string GetID() override { return "NOAUDIO"; }
    std::string GetDisplayName() override;
    int32_t GetSamplerate() override { return 44100; }
    int32_t GetChannelCount() override { return 2; }
    // What the device claims; its client streams are float all the same.
    TSampleFormat GetSampleFormat() override { return sf16bit; }

    // A never-ending stream of zeros, 44100 Hz stereo float, with iExtraFlags.
    uint32_t CreateClientStream(uint32_t iExtraFlags) override;
    void FreeClientStream(uint32_t iStream) override;

protected:
    void StartRecording() override {}
    void StopRecording() override {}
};

} // namespace kestrova
