#pragma once
// The audio module as the modules that need it find it (IBassAudioModule), without the sound
// cards behind it: no cards, no inputs, no options.

#include "audio/bass_audio_module.h"

namespace kestrova::test {

class TFakeBassAudioModule final : public TBaseModule, public virtual IBassAudioModule {
public:
    using TBaseModule::TBaseModule;
    std::string GetID() override { return "BassAudio"; }
    TBassOptions GetOptions() override { return {}; }
    void SetOptions(TBassOptions) override {}
    int32_t GetPlaybackDeviceCount() override { return 0; }
    TRef<IBassNativePhysicalPlaybackDevice> GetPlaybackDevice(int32_t) override { return nullptr; }
    int32_t GetRecordDeviceCount() override { return 0; }
    TRef<IBassNativeRecordDevice> GetRecordDevice(int32_t) override { return nullptr; }
    TRef<IStrings> GetPlugins() override { return nullptr; }
};

} // namespace kestrova::test
