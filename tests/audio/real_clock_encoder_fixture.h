#pragma once
// The streaming encoder on the machine's time, for tests whose connect threads, sockets, encoder
// programs and servers cannot run on the manual clock: the audio fixture's instance goes and one
// on the real clock comes, with the encoder's parts (manager, device lists, remotes, the silent
// device) and the region "Common".

#include "audio/streaming/bass_streaming_encoder.h"
#include "audio_test_support.h"
#include "core/ini_file_configuration.h"
#include "core/strings_adapter.h"
#include "graph_test_support.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "streaming_encoder_parts.h"
#include "support/test_files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

class TRealClockEncoderFixture : public TAudioFixture, protected TStreamingEncoderParts {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        observer.reset();
        item = nullptr;
        TAudioFixture::TearDown();
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        RegisterCreators(*factory);
        instance->SetFactory(factory.get());
        item = NewItem();
        observer = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        config = TIniFileConfiguration::Create(folder.Path());
        instance->SetConfig(config);
        InstallEncoderParts(*instance);
        TRef<IStrings> regions = TStringsAdapter::Create();
        regions->Add("Common");
        instance->SetRegions(regions);
    }
    // Subclasses release their connections first.
    void TearDown() override {
        ReleaseEncoder();
        RemoveEncoderParts(*instance);
        TAudioFixture::TearDown();
    }
    void ReleaseEncoder() {
        encoder = nullptr;
        for (sound::HSTREAM stream : streams) sound::StreamFree(stream);
        streams.clear();
    }

    // The encoder with its mix on the silent device and a minute of a 1 kHz tone of amplitude 0.5
    // (the file toneFile in the test's folder, made once) in region 0.
    void StartEncoder(const std::string& toneFile) {
        AssignEncoderOutput(*instance, "NOAUDIO");
        encoder = New<TBassStreamingEncoder>(Inst());
        const std::string path = folder.File(toneFile);
        if (!std::filesystem::exists(path)) WriteFloatWav(path, 44100, 2, Tone(1000, 0.5f, 44100, 2, 60 * 44100));
        const sound::HSTREAM stream = sound::StreamCreateFile(path, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        ASSERT_NE(stream, 0u);
        streams.push_back(stream);
        ASSERT_TRUE(sound::Mixer_StreamAddChannel(encoder->GetChannel(), stream, SpeakerFlags(1)));
        encoder->Connect(false);
    }

    TTempFolder folder;
    TRef<IConfiguration> config;
    TRef<TBassStreamingEncoder> encoder;
    std::vector<sound::HSTREAM> streams;
};

} // namespace kestrova::test
