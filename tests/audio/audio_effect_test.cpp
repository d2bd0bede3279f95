// The offline effects: rendering through the decoder into a temporary file, the normalize and
// compressor settings, and what each does to the sound.
#include "audio/effects/compressor_effect.h"
#include "audio/effects/normalize_effect.h"
#include "core/files/file_manager.h"
#include "core/ini_file_configuration.h"
#include "core/locale_guard.h"
#include "graph_test_support.h"
#include "playlist/silence_stream.h"
#include "playlist/virtual_wav_file.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound_test_support.h"
#include "support/test_instance.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace kestrova::test {

namespace {

// Everything an effect tells its indicator; cancels at the first position once asked to.
class TEffectProgressRecorder final : public TRefCounted, public IProgressIndicator {
public:
    void StartProgress() override { events.push_back("start"); }
    void StopProgress() override { events.push_back("stop"); }
    void SetMax(int32_t iValue) override { max = iValue; }
    // Cancelling from inside the report puts it at a known point: the effect has delivered exactly
    // one position when WasCanceled turns true.
    void SetPosition(int32_t iValue) override {
        positions.push_back(iValue);
        if (cancelAtFirstPosition)
            canceled = true;
    }
    void StepIt() override {}
    void SetTitle(const std::string& iValue) override { titles.push_back(iValue); }
    void SetCurrentItem(const std::string& iValue) override { texts.push_back(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return srtAbort; }
    void Cancel() override { canceled = true; }
    bool WasCanceled() override { return canceled; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return nullptr; }

    bool cancelAtFirstPosition = false;
    bool canceled = false;
    int32_t max = 0;
    std::vector<int32_t> positions;
    std::vector<std::string> texts;
    std::vector<std::string> titles;
    // Holds only the calls of StartProgress and StopProgress in their order, so a missing or
    // doubled stop is visible.
    std::vector<std::string> events;
};

// The normalize effect with the effects it attached.
class TWatchedNormalizeEffect final : public TNormalizeEffect {
    KESTROVA_CLASS(TWatchedNormalizeEffect)
public:
    using TNormalizeEffect::TNormalizeEffect;
    std::vector<uint32_t> attached;
    float volume = 0.0f;

protected:
    // Records the type and then passes the call on, so the effect still changes the sound and both
    // can be checked in one rendering.
    void AttachFX(sound::HSTREAM iStream, uint32_t iType, const void* iParameters) override {
        attached.push_back(iType);
        // The layout behind the pointer depends on the type, so the cast is valid for the volume
        // effect only.
        if (iType == sound::FX_BFX_VOLUME)
            volume = static_cast<const sound::TBfxVolume*>(iParameters)->fVolume;
        TNormalizeEffect::AttachFX(iStream, iType, iParameters);
    }
};
KESTROVA_CLASS_IMPL(TWatchedNormalizeEffect)

// The WAV a rendering answered, read whole.
struct TEffectOutput {
    std::string bytes;
    std::vector<float> samples; // after the header
};

TEffectOutput ReadEffectOutput(const TRef<IStream>& stream) {
    TEffectOutput output;
    output.bytes.resize(static_cast<size_t>(stream->GetSize()));
    // The stream may stand anywhere when it is handed over, so reading starts from the beginning
    // explicitly.
    stream->Seek(0, TSeekOrigin::soBeginning);
    size_t at = 0;
    while (at < output.bytes.size()) {
        // Asks for at most 1 MiB at a time and accepts shorter answers, going on from where the
        // last one ended.
        const int32_t n =
            stream->Read(output.bytes.data() + at,
                         static_cast<int32_t>(std::min<size_t>(1 << 20, output.bytes.size() - at)));
        // The end or an error before the announced size would otherwise loop forever; the check
        // after the loop then reports the shortfall.
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(at, output.bytes.size());
    const size_t header = TBaseVirtualWAVFile::kHeaderSize;
    // Each sample is a 4-byte float, so one second of stereo at 44100 Hz is 352800 bytes after the
    // header and gives 88200 samples. The bytes are copied because a string's storage need not be
    // aligned for floats.
    output.samples.resize((output.bytes.size() - header) / 4);
    std::memcpy(output.samples.data(), output.bytes.data() + header, output.samples.size() * 4);
    return output;
}

// Gives each test an instance with a real ini configuration and a real file manager, both inside
// one temporary folder, so the files an effect creates can be looked up and counted.
class AudioEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        std::filesystem::create_directories(folder.File("config"));
        std::filesystem::create_directories(folder.File("cache"));
        config = TIniFileConfiguration::Create(folder.File("config"));
        config->WriteString(ccMain, "FileManagement", "CacheDirectory", folder.File("cache"));
        instance->SetConfig(config);
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
    }
    // The file manager was created with a reference to the instance, which in turn holds the
    // manager; ReleaseParts breaks that circle. After it only the fixture's reference may remain,
    // so an effect or stream that leaks is reported here.
    void TearDown() override {
        config = nullptr;
        instance->ReleaseParts();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    std::string Wav(const std::string& name, uint32_t rate, uint32_t channels,
                    const std::vector<float>& samples) {
        const std::string path = folder.File(name);
        WriteFloatWav(path, rate, channels, samples);
        return path;
    }
    // The outer reference is taken while the temporary one still holds the object, so the stream
    // stays alive across the change of type.
    static TRef<IStream> Input(const std::string& path) {
        return TRef<IStream>(MakeRef<TTestFileStream>(path).get());
    }
    // Lists full paths in the order of the file system, which is not defined; the tests therefore
    // expect one file or none.
    std::vector<std::string> CacheFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.File("cache")))
            names.push_back(entry.path().string());
        return names;
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    TRef<IConfiguration> config;
};

} // namespace

TEST_F(AudioEffectTest, NormalizeReachesTheTargetLevel) {
    struct TCase {
        const char* name;
        float target;
        float inputPeak;
        float expectedPeak;
    };
    // The first row needs a gain of 2. In the second the sound has to become quieter: -1 dB is
    // 10^(-1/20), about 0.891.
    for (const TCase& c : {TCase{"half scale to 0 dB", 0.0f, 0.5f, 1.0f},
                           TCase{"full scale to -1 dB", -1.0f, 1.0f, 0.891f}}) {
        SCOPED_TRACE(c.name);
        // 441 Hz at 44100 Hz: the crest falls on a sample.
        const std::string path = Wav("tone.wav", 44100, 2, Tone(441, c.inputPeak, 44100, 2, 44100));
        auto effect = New<TWatchedNormalizeEffect>(Inst());
        effect->SetTargetLevel(c.target);
        const TEffectOutput output = ReadEffectOutput(effect->ProcessFile(Input(path), nullptr));
        // One volume change and no other effect; a second entry would mean that the gain was
        // applied twice.
        EXPECT_EQ(effect->attached, std::vector<uint32_t>{sound::FX_BFX_VOLUME});
        EXPECT_NEAR(Peak(output.samples), c.expectedPeak, 0.001);
        EXPECT_EQ(output.samples.size(), 88200u);
    }
}

TEST_F(AudioEffectTest, NormalizeLeavesASilentFileAsItIs) {
    // No gain lifts a peak of 0 to the target level, so no effect may be attached and the samples
    // must come back exactly equal.
    const std::vector<float> zeros(44100 * 2, 0.0f);
    const std::string path = Wav("zeros.wav", 44100, 2, zeros);
    auto effect = New<TWatchedNormalizeEffect>(Inst());
    const TEffectOutput output = ReadEffectOutput(effect->ProcessFile(Input(path), nullptr));
    EXPECT_TRUE(effect->attached.empty());
    EXPECT_EQ(output.samples, zeros);
}

TEST_F(AudioEffectTest, TheCompressorBringsASteadyToneToItsCurve) {
    // An amplitude of 0.5 is about -6 dB, which is 9 dB above the default threshold of -15. The
    // default ratio of 3 leaves 3 dB of that, giving -12 dB, an amplitude of about 0.251.
    const std::string path = Wav("tone.wav", 44100, 2, Tone(1000, 0.5f, 44100, 2, 2 * 44100));
    auto effect = New<TCompressorEffect>(Inst());
    const TEffectOutput output = ReadEffectOutput(effect->ProcessFile(Input(path), nullptr));
    // Two seconds of two channels: the compressor changes the level but not the length.
    ASSERT_EQ(output.samples.size(), 4u * 44100);
    // -15 + (-6 + 15) / 3 dB once the attack has settled.
    EXPECT_NEAR(Peak(output.samples, 2 * 8820), 0.251, 0.01);
}

TEST_F(AudioEffectTest, TheResultIsAFloatWavOfTheSourcesFormatInATemporaryFile) {
    KESTROVA_REQUIRE_TOOLS("sox", "ffprobe");
    // Neither the rate nor the channel count is the usual 44100 Hz stereo, so a format fixed in
    // the effect would show. 33075 frames are 1.5 seconds.
    const std::string path = Wav("mono.wav", 22050, 1, Tone(441, 0.25f, 22050, 1, 33075));
    auto effect = New<TNormalizeEffect>(Inst());
    TRef<IStream> result = effect->ProcessFile(Input(path), nullptr);

    // Looked up while the result is still held, since the file exists only as long as a stream
    // reads it.
    const std::vector<std::string> files = CacheFiles();
    ASSERT_EQ(files.size(), 1u) << "the samples sit in the cache folder";
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // Only the owner may read or write the temporary file, whatever the process's file mode mask
    // allows.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const TEffectOutput output = ReadEffectOutput(result);
    EXPECT_EQ(output.samples.size(), 33075u) << "one frame per input frame";
    const std::string written = folder.File("result.wav");
    // Written out again as an ordinary file, because the result itself is a stream whose header
    // and samples exist together only when read through it.
    WriteBytes(written, output.bytes);
    TToolResult sox = RunTool("sox --i " + ShellQuote(written) + " 2>&1");
    EXPECT_EQ(sox.exitCode, 0) << sox.output;
    EXPECT_NE(sox.output.find("Channels       : 1"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Sample Rate    : 22050"), std::string::npos) << sox.output;
    // This is how sox describes 32-bit floats, by the precision of their significand; it does not
    // mean 25-bit samples.
    EXPECT_NE(sox.output.find("Precision      : 25-bit"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Sample Encoding: 32-bit Floating Point PCM"), std::string::npos)
        << sox.output;
    TToolResult probe =
        RunTool("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts "
                "-of default=nw=1 " +
                ShellQuote(written));
    EXPECT_EQ(probe.exitCode, 0);
    // In a WAV file ffprobe counts the duration in units of one frame, so it must equal the number
    // of input frames.
    EXPECT_EQ(probe.output,
              "codec_name=pcm_f32le\nsample_rate=22050\nchannels=1\nduration_ts=33075\n");

    result = nullptr;
    EXPECT_TRUE(CacheFiles().empty()) << "the file goes with its last reader";
}

TEST_F(AudioEffectTest, ProgressRunsFromZeroToTheEnd) {
    const std::string path = Wav("tone.wav", 44100, 2, Tone(441, 0.5f, 44100, 2, 3 * 44100));
    auto progress = MakeRef<TEffectProgressRecorder>();
    auto effect = New<TCompressorEffect>(Inst());
    // The returned stream is dropped at once, as only the reports matter here.
    effect->ProcessFile(Input(path), TRef<IProgressIndicator>(progress.get()));
    EXPECT_EQ(progress->titles, std::vector<std::string>{"Processing..."});
    EXPECT_EQ(progress->max, 1000);
    // Exactly one start and one stop, so the indicator is closed once the rendering is done.
    EXPECT_EQ(progress->events, (std::vector<std::string>{"start", "stop"}));
    ASSERT_FALSE(progress->positions.empty());
    EXPECT_TRUE(std::is_sorted(progress->positions.begin(), progress->positions.end()));
    // The first report comes after the first block instead of before it: 131072 of 1058400 bytes
    // are already between 123 and 124 thousandths.
    EXPECT_GT(progress->positions.front(), 0);
    EXPECT_EQ(progress->positions.back(), 1000);
    EXPECT_EQ(progress->texts.back(), "100.0%");
    // 1058400 bytes in blocks of 131072: the first block is 12.4 % of the file.
    EXPECT_EQ(progress->texts.front(), "12.4%");
    // Each position has its text, so the bar and the percentage shown cannot drift apart.
    EXPECT_EQ(progress->texts.size(), progress->positions.size());
}

TEST_F(AudioEffectTest, CancellingAnswersWhatWasRendered) {
    // The marked frames tell their places, so the comparison below also finds samples that were
    // shifted or dropped, not just a wrong length.
    const std::vector<float> marked = MarkedFrames(2, 3 * 44100);
    const std::string path = Wav("marked.wav", 44100, 2, marked);
    auto progress = MakeRef<TEffectProgressRecorder>();
    progress->cancelAtFirstPosition = true;
    auto effect = New<TCompressorEffect>(Inst());
    effect->SetThreshold(0.0f); // nothing above it: the samples pass unchanged
    const TEffectOutput output = ReadEffectOutput(
        effect->ProcessFile(Input(path), TRef<IProgressIndicator>(progress.get())));
    // Cancelling raises nothing: the one block rendered by then comes back as a complete WAV.
    // 131072 bytes are 32768 samples or 16384 frames.
    ASSERT_EQ(output.samples.size(), 131072u / 4);
    EXPECT_TRUE(std::equal(output.samples.begin(), output.samples.end(), marked.begin()));
}

TEST_F(AudioEffectTest, AnEmptyOrUndecodableFileRaisesAndLeavesNothing) {
    for (const std::string& content :
         {std::string(), std::string("RIFF this is no audio at all")}) {
        SCOPED_TRACE(content.empty() ? "empty" : "undecodable");
        const std::string path = folder.File("broken.wav");
        WriteBytes(path, content);
        TRef<IStream> probe = Input(path);
        // Provokes the same failure directly in the sound layer, so the expected text need not be
        // written out. The error code has to be read right after this call, because a later BASS
        // call would replace it.
        sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER,
                                    sound::STREAM_DECODE | sound::SAMPLE_FLOAT,
                                    &BassStreamFileProcs(), probe.get());
        const std::string expected =
            "BASS_StreamCreateFileUser: " + BassErrorText(sound::ErrorGetCode());
        auto effect = New<TNormalizeEffect>(Inst());
        try {
            effect->ProcessFile(Input(path), nullptr);
            // Reached only if nothing was thrown; an exception of another type is not caught below
            // and fails the test too.
            ADD_FAILURE() << "no exception";
        } catch (const EBassAudio& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_TRUE(CacheFiles().empty());
        // An update bracket left open by the exception would hold the next change back and the
        // counter would stay where it was. The new level differs from the default of 0, since
        // setting an equal value counts as no change.
        const int32_t state = effect->GetUpdateState();
        effect->SetTargetLevel(-3.0f);
        EXPECT_EQ(effect->GetUpdateState(), state + 1) << "the effect's bracket was closed";
    }
}

// A suite of its own: the scan takes most of a minute in a sanitizer build.
class AudioEffectLongStreamTest : public AudioEffectTest {};

TEST_F(AudioEffectLongStreamTest, NormalizeScansAStreamBeyondFourGigabytes) {
    // 3.5 hours as stereo float: 4.4 GB, more than 32 bits can count.
    auto silence = New<TSilenceStream>(Inst(), 3.5 * 3600);
    // The effect is applied to a decoding stream directly instead of through ProcessFile, so the
    // 4.4 GB are only scanned and not written to disk. The cast gives the callbacks the IStream
    // pointer that they receive back as user data.
    const sound::HSTREAM stream = sound::StreamCreateFileUser(
        sound::STREAMFILE_NOBUFFER, sound::STREAM_DECODE | sound::SAMPLE_FLOAT,
        &BassStreamFileProcs(), static_cast<IStream*>(silence.get()));
    ASSERT_NE(stream, 0u);
    ASSERT_GT(sound::ChannelGetLength(stream, sound::POS_BYTE), uint64_t{1} << 32);
    auto progress = MakeRef<TEffectProgressRecorder>();
    auto effect = New<TWatchedNormalizeEffect>(Inst());
    // A copy is handed over, so the original handle stays available for the checks and for freeing
    // the stream.
    sound::HSTREAM handle = stream;
    effect->ApplyEffect(handle, TRef<IProgressIndicator>(progress.get()));
    EXPECT_TRUE(effect->attached.empty());
    EXPECT_EQ(progress->positions.back(), 1000) << "scanned to the end";
    // The values from 0 to 1000 make 1001. The stream has far more blocks than that, so a report
    // that repeats the last value must be left out.
    EXPECT_EQ(progress->positions.size(), 1001u) << "each value shown once";
    // The scan has moved the decoder to the end; without the way back, whoever renders next would
    // get no samples.
    EXPECT_EQ(sound::ChannelGetPosition(stream, sound::POS_BYTE), 0u) << "set back to the start";
    // Freed while the silence object is still alive, because the stream reads from it through the
    // callbacks.
    sound::StreamFree(stream);
}

TEST_F(AudioEffectTest, SettingsDefaultsCaptionsAndIDs) {
    auto normalize = New<TNormalizeEffect>(Inst());
    auto compressor = New<TCompressorEffect>(Inst());
    EXPECT_EQ(normalize->GetObjectClassID(), "Normalize");
    EXPECT_EQ(compressor->GetObjectClassID(), "Compressor");
    EXPECT_FLOAT_EQ(normalize->GetTargetLevel(), 0.0f);
    // A whole number of decibels is shown without decimal places.
    EXPECT_EQ(normalize->GetCaption(), "Normalize (0 dB)");
    normalize->SetTargetLevel(-1.0f);
    EXPECT_EQ(normalize->GetCaption(), "Normalize (-1 dB)");
    EXPECT_EQ(compressor->GetCaption(), "Compressor");
    EXPECT_EQ((std::vector<float>{compressor->GetGain(), compressor->GetThreshold(),
                                  compressor->GetRatio(), compressor->GetAttack(),
                                  compressor->GetRelease()}),
              (std::vector<float>{0.0f, -15.0f, 3.0f, 10.0f, 50.0f}));
    // A setter marks a change; the same value again does not.
    const int32_t state = compressor->GetUpdateState();
    compressor->SetRelease(60.0f);
    compressor->SetRelease(60.0f);
    EXPECT_EQ(compressor->GetUpdateState(), state + 1);
}

TEST_F(AudioEffectTest, SettingsAreStoredWithAPointAndReadWithEither) {
    // This locale writes a decimal comma, so number formatting that follows the locale would store
    // -1,5 instead of -1.5. The guard stays in force until the end of the test and covers the
    // reading as well.
    TLocaleGuard german("de_DE.UTF-8");
    KESTROVA_REQUIRE_LOCALE(german);
    auto normalize = New<TNormalizeEffect>(Inst());
    normalize->SetTargetLevel(-1.5f);
    normalize->SaveConfig(ccPreferences, "VT Normalize");
    auto compressor = New<TCompressorEffect>(Inst());
    compressor->SetRatio(2.5f);
    compressor->SetAttack(12.25f);
    compressor->SaveConfig(ccPreferences, "VT Compressor");
    // The values have to reach the disk before the ini file is read as plain bytes.
    config->Flush();
    const std::string ini = ReadBytes(folder.File("config/preferences.ini"));
    // Gain, threshold and release were not changed above, so their presence shows that defaults
    // are stored too. Only occurrence is checked, not the order of the lines.
    for (const char* line : {"[VT Normalize]", "Enabled=on", "TargetLevel=-1.5", "[VT Compressor]",
                             "Gain=0", "Threshold=-15", "Ratio=2.5", "Attack=12.25", "Release=50"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;

    // Written with a comma, as a file edited by hand might have it. Both effects load the same
    // section later, each picking its own key.
    config->WriteString(ccPreferences, "Other", "TargetLevel", "-2,5");
    config->WriteString(ccPreferences, "Other", "Release", "75,5");
    auto loaded = New<TNormalizeEffect>(Inst());
    loaded->LoadConfig(ccPreferences, "VT Normalize");
    EXPECT_FLOAT_EQ(loaded->GetTargetLevel(), -1.5f);
    loaded->LoadConfig(ccPreferences, "Other");
    EXPECT_FLOAT_EQ(loaded->GetTargetLevel(), -2.5f);
    // Neither the default nor a value stored before, so keeping it can be told apart from a reset
    // to 0 or a leftover of the earlier loads.
    loaded->SetTargetLevel(-4.0f);
    loaded->LoadConfig(ccPreferences, "Missing");
    EXPECT_FLOAT_EQ(loaded->GetTargetLevel(), -4.0f) << "a missing key keeps the value";
    auto compressed = New<TCompressorEffect>(Inst());
    // The section has no Gain key, so this value must survive a load that does change the release
    // time.
    compressed->SetGain(3.0f);
    compressed->LoadConfig(ccPreferences, "Other");
    EXPECT_FLOAT_EQ(compressed->GetRelease(), 75.5f);
    EXPECT_FLOAT_EQ(compressed->GetGain(), 3.0f);
}

} // namespace kestrova::test
