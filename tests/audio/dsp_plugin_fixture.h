#pragma once
// The DSP plug-in tests' world: the audio fixture with a real INI configuration in a folder of
// its own, the effect module registering the LV2 plug-in class in the factory, and decoding
// stereo channels of a tone made by the test, pulled offline.

#include "audio/bass_vst_module.h"
#include "audio/bass_vst_plugin.h"
#include "audio_test_support.h"
#include "core/contracts/configuration.h"
#include "core/ini_file_configuration.h"
#include "core/known_classes.h"
#include "graph_test_support.h"
#include "lv2_test_support.h"
#include "sound/sound.h"
#include "support/test_files.h"

namespace kestrova::test {

inline constexpr float kDspHalfDb = -6.0206f;

class TDSPPluginFixture : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        config = TIniFileConfiguration::Create(folder.Path());
        instance->SetConfig(config);
        TKnownClasses::Add<TBassVSTPlugin>();
        module = New<TBassVSTModule>(Inst());
        module->Initialize();
    }
    void TearDown() override {
        for (sound::HSTREAM stream : streams) sound::StreamFree(stream);
        module->Finalize();
        module = nullptr;
        instance->SetConfig(nullptr);
        config = nullptr;
        TAudioFixture::TearDown();
    }

    // A decoding float stereo channel of one second: 440 Hz left, 880 Hz right, amplitude 0.5.
    sound::HSTREAM DSPChannel() {
        const std::string file = folder.File("tone" + std::to_string(streams.size()) + ".wav");
        WriteFloatWav(file, sound::kRate, 2, DSPInput());
        const sound::HSTREAM stream = sound::StreamCreateFile(file, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u);
        streams.push_back(stream);
        return stream;
    }
    static std::vector<float> DSPInput() {
        std::vector<float> samples(static_cast<size_t>(sound::kRate) * 2);
        for (size_t f = 0; f < samples.size() / 2; ++f) {
            samples[f * 2] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * double(f) / sound::kRate));
            samples[f * 2 + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 880.0 * double(f) / sound::kRate));
        }
        return samples;
    }
    // The factor between what the channel gives next (4096 frames) and the input there, or -1
    // when the samples are no fixed multiple of it.
    float DSPFactor(sound::HSTREAM stream) {
        const std::vector<float> input = DSPInput();
        const auto at = static_cast<size_t>(sound::ChannelGetPosition(stream, sound::POS_BYTE) / 4);
        std::vector<float> block(8192);
        const int32_t got = sound::ChannelGetData(stream, block.data(), static_cast<uint32_t>(block.size() * 4));
        if (got <= 0) return -1;
        float factor = -1;
        for (size_t i = 0; i < static_cast<size_t>(got) / 4; ++i) {
            if (std::abs(input[at + i]) < 0.05f) continue;
            const float here = block[i] / input[at + i];
            if (factor < 0) factor = here;
            if (std::abs(here - factor) > 1e-5f) return -1;
        }
        return factor;
    }
    TRef<TBassVSTPlugin> NewVSTPlugin(const std::string& filename) {
        auto plugin = New<TBassVSTPlugin>(Inst());
        plugin->SetFilename(filename);
        return plugin;
    }
    std::string Stored(const std::string& section, const std::string& key) {
        return config->ReadString("encoder", section, key, "<missing>");
    }
    std::vector<std::string> DSPWarnings() {
        std::vector<std::string> warnings;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            if (entry.category == lcWarning) warnings.push_back(entry.message);
        return warnings;
    }

    TTempFolder folder;
    TRef<IConfiguration> config;
    TRef<TBassVSTModule> module;
    std::vector<sound::HSTREAM> streams;
};

} // namespace kestrova::test
