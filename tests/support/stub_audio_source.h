/*
 * Answers the whole IAudioSource interface from two stored values: the cueable flag, fixed at
 * construction, and the position, which SetPosition replaces. The other getters return zero,
 * false, empty or null, and the other setters drop their argument. Start therefore leaves
 * GetIsPlaying false, and the position moves only when a test sets it.
 */
#pragma once
// A source that plays nothing and answers fixed values: for tests of code that only asks a
// source questions (countdowns, item sources built around a device's source).

#include "core/contracts/audio_source.h"
#include "core/update_object.h"

namespace kestrova::test {

class TStubAudioSource : public TUpdateObject, public virtual IAudioSource {
    KESTROVA_CLASS(TStubAudioSource)
public:
    TStubAudioSource(const TInstanceRef& iInstance, bool iCueable = false, TTimeValue iPosition = 0)
        : TUpdateObject(iInstance), m_cueable(iCueable), m_position(iPosition) {}

    // Code under test gets a null item here, so it must not need one from the source.
    TRef<IPlaylistItem> GetItem() override { return nullptr; }
    TRegion GetRegion() override { return 0; }
    void SetRegion(TRegion) override {}
    // Built from the same flag as IsCueable, so both ways of asking give the same answer.
    TAudioSourceCapabilities GetCapabilities() override {
        return m_cueable ? TAudioSourceCapabilities{ascCueable} : TAudioSourceCapabilities{};
    }
    TAudioSourceOptions GetOptions() override { return {}; }
    void SetOptions(TAudioSourceOptions) override {}
    float GetAmplification() override { return 0; }
    void SetAmplification(float) override {}
    float GetVolume() override { return 0; }
    void SetVolume(float) override {}
    bool GetIsPlaying() override { return false; }
    void Start() override {}
    void Pause() override {}
    void Stop() override {}
    void FadeOut(TTimeValue) override {}
    void Reset(bool) override {}
    bool CanChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) override {
        return false;
    }
    void ChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) override {}
    void SetCueData(const TRef<ICueData>&) override {}
    // Stays 0 whatever the position is: with position 5, duration minus position is -5.
    TTimeValue GetDuration() override { return 0; }
    TTimeValue GetPosition() override { return m_position; }
    // Stored as given, with no check against the duration of 0.
    void SetPosition(TTimeValue iValue) override { m_position = iValue; }
    float GetPitch() override { return 0; }
    void SetPitch(float) override {}
    float GetTempo() override { return 0; }
    void SetTempo(float) override {}
    void SetVolumeEnvelope(const TRef<IEnvelope>&) override {}
    std::string GetDynamicTitle() override { return {}; }
    bool IsCueable() override { return m_cueable; }
    void CueModeOn(TTimeValue) override {}
    void CueModeOff() override {}

private:
    bool m_cueable;
    TTimeValue m_position;
};

} // namespace kestrova::test
