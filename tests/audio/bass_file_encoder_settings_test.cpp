// The file encoder's settings: their stored form, summary, extension and copies.

#include "audio/encoder/bass_file_encoder_settings.h"
#include "audio_test_support.h"
#include "support/memory_configuration.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

class FileEncoderSettingsTest : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
    }
    TRef<TMemoryConfiguration> config;
};

TEST_F(FileEncoderSettingsTest, StoredFormatsReadAsTheirFormat) {
    struct TCase {
        const char* format; // nullptr: no key
        const char* mode;
        int32_t bitrate;
        TEncoderFileFormat readAs;
        TEncoderStereoMode modeAs;
        std::string summary, extension;
    };
    const std::vector<TCase> cases = {
        {"mp3", "stereo", 128, effMP3, esmStereo, "MP3, 128 kbps, joint stereo", "mp3"},
        {"ogg", "mono", 96, effOggVorbis, esmMono, "Ogg Vorbis, 96 kbps, mono", "ogg"},
        {"ogg", "stereo", 160, effOggVorbis, esmStereo, "Ogg Vorbis, 160 kbps, stereo", "ogg"},
        {"wav16", "stereo", 128, effWAV16, esmStereo, "WAV (linear PCM, 16 bit)", "wav"},
        {"wav32", "stereo", 128, effWAV32, esmStereo, "WAV (linear PCM, 32 bit)", "wav"},
        {"wma", "stereo", 128, effWMA, esmStereo, "", "wma"},
        {"flac", "stereo", 128, effMP3, esmStereo, "MP3, 128 kbps, joint stereo", "mp3"},
        {"", "stereo", 128, effMP3, esmStereo, "MP3, 128 kbps, joint stereo", "mp3"},
        {nullptr, "mono", 64, effMP3, esmMono, "MP3, 64 kbps, mono", "mp3"},
        {"MP3", "Mono", 128, effMP3, esmDualMono, "MP3, 128 kbps, dual mono", "mp3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "(none)");
        config->EraseSection("test", "Encoder");
        if (c.format) config->WriteString("test", "Encoder", "Format", c.format);
        config->WriteString("test", "Encoder", "Mode", c.mode);
        config->WriteInteger("test", "Encoder", "Bitrate", c.bitrate);
        auto settings = New<TBassFileEncoderSettings>(Inst());
        settings->SetMode(esmDualMono); // what an unknown mode text leaves
        settings->LoadConfig("test", "Encoder");
        EXPECT_EQ(settings->GetAudioFormat(), c.readAs);
        EXPECT_EQ(settings->GetMode(), c.modeAs);
        EXPECT_EQ(settings->GetBitrate(), c.bitrate);
        EXPECT_EQ(settings->GetSummary(), c.summary);
        EXPECT_EQ(settings->GetExtension(), c.extension);
    }
}

TEST_F(FileEncoderSettingsTest, SavingWritesTheFourKeysAndNeverEnabled) {
    struct TCase {
        TEncoderFileFormat format;
        TEncoderStereoMode mode;
        const char* storedFormat;
        const char* storedMode; // nullptr: not written
    };
    const std::vector<TCase> cases = {{effMP3, esmStereo, "mp3", "stereo"},
                                      {effOggVorbis, esmMono, "ogg", "mono"},
                                      {effWAV32, esmLRStereo, "wav32", nullptr},
                                      {effWMA, esmDualMono, "wma", nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.storedFormat);
        config->EraseSection("test", "Out");
        auto settings = New<TBassFileEncoderSettings>(Inst());
        settings->SetAudioFormat(c.format);
        settings->SetMode(c.mode);
        settings->SetBitrate(192);
        settings->SetEncoderOptions("-q 5");
        settings->SaveConfig("test", "Out");
        EXPECT_EQ(config->Value("test", "Out", "Format"), c.storedFormat);
        EXPECT_EQ(config->Value("test", "Out", "Bitrate"), "192");
        EXPECT_EQ(config->Value("test", "Out", "EncoderOptions"), "-q 5");
        if (c.storedMode) EXPECT_EQ(config->Value("test", "Out", "Mode"), c.storedMode);
        else EXPECT_FALSE(config->Value("test", "Out", "Mode").has_value());
        EXPECT_FALSE(config->Value("test", "Out", "Enabled").has_value());
        EXPECT_EQ(config->KeyCount("test", "Out"), c.storedMode ? 4u : 3u);
    }
}

// Another kind of settings: Assign refuses it.
class TOtherEncoderSettings final : public TConfigObject, public virtual IFileEncoderSettings {
    KESTROVA_CLASS(TOtherEncoderSettings)
public:
    using TConfigObject::TConfigObject;
    std::string GetExtension() override { return "x"; }
    void Assign(const TRef<IFileEncoderSettings>&) override {}
    std::string GetSummary() override { return {}; }
    void PreferLinear() override {}
};
KESTROVA_CLASS_IMPL(TOtherEncoderSettings)

TEST_F(FileEncoderSettingsTest, AssignCopiesItsOwnKindAndPreferLinearIsWav16) {
    auto source = New<TBassFileEncoderSettings>(Inst());
    source->SetAudioFormat(effOggVorbis);
    source->SetBitrate(96);
    source->SetMode(esmMono);
    source->SetEncoderOptions("-q 3");
    source->SetWMAOptions(TEncoderWMAOptions{ewoWMAPro});
    auto target = New<TBassFileEncoderSettings>(Inst());
    target->Assign(TRef<IFileEncoderSettings>(source.get()));
    EXPECT_EQ(target->GetAudioFormat(), effOggVorbis);
    EXPECT_EQ(target->GetBitrate(), 96);
    EXPECT_EQ(target->GetMode(), esmMono);
    EXPECT_EQ(target->GetEncoderOptions(), "-q 3");
    EXPECT_EQ(target->GetWMAOptions(), TEncoderWMAOptions{ewoWMAPro});
    auto other = New<TOtherEncoderSettings>(Inst());
    EXPECT_THROW(target->Assign(TRef<IFileEncoderSettings>(other.get())), Exception);
    EXPECT_EQ(target->GetAudioFormat(), effOggVorbis) << "unchanged";
    target->PreferLinear();
    EXPECT_EQ(target->GetAudioFormat(), effWAV16);
}

} // namespace
} // namespace kestrova::test
