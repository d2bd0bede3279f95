// The file encoder: its command lines and the arguments the programs get (recording stand-ins
// named lame and oggenc first on PATH), real files through the real lame and oggenc and the WAV
// writer, limits, errors and progress.

#include "audio/encoder/bass_file_encoder.h"
#include "audio/encoder/encoder_command_text.h"
#include "audio_test_support.h"
#include "core/enum_names.h"
#include "sound/bass_errors.h"
#include "sound/encode/encode.h"
#include "sound/graph/device_select.h"
#include "sound/sound.h"
#include "sound_test_support.h"
#include "support/tone_analysis.h"
#include "core/format.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace kestrova::test {
namespace {

// Writes its arguments one per line into $KESTROVA_FILEENC_OUT/<its name>.args and copies its
// standard input to $KESTROVA_FILEENC_OUT/<its name>.raw. The system interpreter, not a version
// manager's shim on the PATH, which can take seconds to start on a busy machine.
const char* const kFileEncStandIn = R"(#!/usr/bin/python3
import os, sys
out = os.environ["KESTROVA_FILEENC_OUT"]
name = os.path.basename(sys.argv[0])
with open(os.path.join(out, name + ".args"), "w") as f:
    f.write("\n".join(sys.argv[1:]) + "\n")
with open(os.path.join(out, name + ".raw"), "wb") as f:
    while True:
        block = sys.stdin.buffer.read(65536)
        if not block:
            break
        f.write(block)
)";

// Puts a folder first on PATH (or makes it the only one) while it lives.
class TFileEncPath {
public:
    TFileEncPath(const std::string& folder, bool only) {
        const char* path = std::getenv("PATH");
        m_old = path ? path : "";
        ::setenv("PATH", only ? folder.c_str() : (folder + ":" + m_old).c_str(), 1);
    }
    ~TFileEncPath() { ::setenv("PATH", m_old.c_str(), 1); }
    TFileEncPath(const TFileEncPath&) = delete;
    TFileEncPath& operator=(const TFileEncPath&) = delete;

private:
    std::string m_old;
};

class TFileEncProgress final : public TRefCounted, public IProgressIndicator {
public:
    std::mutex lock;
    std::string title;
    int32_t max = 0;
    std::vector<int32_t> positions;
    std::vector<std::string> texts;
    int starts = 0, stops = 0;
    bool cancelAtFirst = false;
    std::atomic<bool> canceled{false};

    void StartProgress() override { ++starts; }
    void StopProgress() override { ++stops; }
    void SetMax(int32_t iValue) override { max = iValue; }
    void SetPosition(int32_t iValue) override {
        std::lock_guard guard(lock);
        positions.push_back(iValue);
        if (cancelAtFirst) canceled = true;
    }
    void StepIt() override {}
    void SetTitle(const std::string& iValue) override { title = iValue; }
    void SetCurrentItem(const std::string& iValue) override {
        std::lock_guard guard(lock);
        texts.push_back(iValue);
    }
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return srtAbort; }
    void Cancel() override { canceled = true; }
    bool WasCanceled() override { return canceled; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return TRef<IProgressIndicator>(new TFileEncProgress()); }
};

struct TFileEncNotify {
    std::atomic<int> count{0};
    static void Proc(sound::HENCODE, uint32_t, void* user) { ++static_cast<TFileEncNotify*>(user)->count; }
};

class FileEncoderTest : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        encoder = New<TBassFileEncoder>(Inst());
        settings = New<TBassFileEncoderSettings>(Inst());
        std::filesystem::create_directories(folder.File("out"));
        ::setenv("KESTROVA_FILEENC_OUT", folder.File("out").c_str(), 1);
    }
    void TearDown() override {
        settings = nullptr;
        encoder = nullptr;
        // EncodeFile selects the silent device, which runs on the fixture's clock.
        sound::internal::ResetSilentOutput();
        TAudioFixture::TearDown();
    }

    // The stand-ins named lame and oggenc in a folder of their own.
    std::string StandIns() {
        const std::string bin = folder.File("bin");
        std::filesystem::create_directories(bin);
        for (const char* name : {"lame", "oggenc"}) {
            WriteBytes(bin + "/" + name, kFileEncStandIn);
            ::chmod((bin + "/" + name).c_str(), 0755);
        }
        return bin;
    }
    // 10 s of stereo 44.1 kHz by sox, a different tone on each side.
    std::string Source(double seconds = 10.0) {
        const std::string file = folder.File("source.wav");
        if (!std::filesystem::exists(file)) {
            EXPECT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", std::to_string(seconds),
                               "sine", "440", "sine", "660", "gain", "-3"}),
                      0);
        }
        return file;
    }
    std::vector<std::string> ArgsOf(const std::string& program) {
        std::vector<std::string> lines;
        std::istringstream in(ReadBytes(folder.File("out/" + program + ".args")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void Use(TEncoderFileFormat format, TEncoderStereoMode mode = esmStereo, int32_t bitrate = 128,
             const std::string& options = {}) {
        settings->SetAudioFormat(format);
        settings->SetMode(mode);
        settings->SetBitrate(bitrate);
        settings->SetEncoderOptions(options);
    }
    TRef<IFileEncoderSettings> Settings() { return TRef<IFileEncoderSettings>(settings.get()); }
    void Encode(const std::string& source, std::string& target, const TRef<IProgressIndicator>& progress = nullptr) {
        TRef<IStream> stream(new TTestFileStream(source));
        encoder->EncodeFile(Settings(), stream, target, progress);
    }
    static std::string Probe(const std::string& file, const std::string& entries) {
        return RunTool("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 " + ShellQuote(file)).output;
    }
    static std::vector<float> DecodeFloat(const std::string& file) {
        const sound::HSTREAM stream = sound::StreamCreateFile(file, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        EXPECT_NE(stream, 0u) << file;
        if (stream == 0) return {};
        const std::vector<uint8_t> bytes = DecodeAll(stream);
        sound::StreamFree(stream);
        std::vector<float> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        return samples;
    }
    // Decodes to its end through the attached encoders.
    static void ReadThrough(sound::HSTREAM stream) {
        std::vector<uint8_t> block(TBassFileEncoder::kEncodeBlockBytes);
        while (sound::ChannelGetData(stream, block.data(), static_cast<uint32_t>(block.size())) >= 0) {
        }
    }

    TTempFolder folder;
    TRef<TBassFileEncoder> encoder;
    TRef<TBassFileEncoderSettings> settings;
};

TEST_F(FileEncoderTest, CommandLinesAndTheArgumentsTheProgramsGet) {
    KESTROVA_REQUIRE_TOOLS("python3", "sox");
    const TFileEncPath path(StandIns(), false);
    const std::string source = Source(1.0);
    const std::string odd = folder.File("it's \"odd\" $(touch " + folder.File("pwned") + ").mp3");
    struct TCase {
        TEncoderFileFormat format;
        TEncoderStereoMode mode;
        int32_t bitrate;
        std::string options;
        uint32_t rate;
        std::string file;
        std::string text;                 // "%s" stands for the file
        std::vector<std::string> args;    // "%s" stands for the file
    };
    const std::vector<TCase> cases = {
        {effMP3, esmStereo, 128, "", 44100, folder.File("a b.mp3"), "lame -m j -r --bitwidth 16 -s 44.1 -b 128  - \"%s\"",
         {"-m", "j", "-r", "--bitwidth", "16", "-s", "44.1", "-b", "128", "-", "%s"}},
        {effMP3, esmMono, 64, "", 48000, folder.File("m.mp3"), "lame -m m -a -r --bitwidth 16 -s 48 -b 64  - \"%s\"",
         {"-m", "m", "-a", "-r", "--bitwidth", "16", "-s", "48", "-b", "64", "-", "%s"}},
        {effMP3, esmStereo, 128, "--tt \"My Title\"", 22050, folder.File("t.mp3"),
         "lame -m j -r --bitwidth 16 -s 22.05 -b 128 --tt \"My Title\" - \"%s\"",
         {"-m", "j", "-r", "--bitwidth", "16", "-s", "22.05", "-b", "128", "--tt", "My Title", "-", "%s"}},
        {effMP3, esmMSStereo, 128, "", 44100, folder.File("f.mp3"), "lame -m f -r --bitwidth 16 -s 44.1 -b 128  - \"%s\"",
         {"-m", "f", "-r", "--bitwidth", "16", "-s", "44.1", "-b", "128", "-", "%s"}},
        {effOggVorbis, esmStereo, 160, "-q 5", 44100, folder.File("o.ogg"), "oggenc -r -R 44100 -b 160 -q 5 -o \"%s\" -",
         {"-r", "-R", "44100", "-b", "160", "-q", "5", "-o", "%s", "-"}},
        {effOggVorbis, esmMono, 96, "", 44100, folder.File("om.ogg"), "oggenc --downmix -r -R 44100 -b 96  -o \"%s\" -",
         {"--downmix", "-r", "-R", "44100", "-b", "96", "-o", "%s", "-"}},
        {effMP3, esmStereo, 128, "", 44100, odd, "lame -m j -r --bitwidth 16 -s 44.1 -b 128  - \"%s\"",
         {"-m", "j", "-r", "--bitwidth", "16", "-s", "44.1", "-b", "128", "-", "%s"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        Use(c.format, c.mode, c.bitrate, c.options);
        const TFileEncoderCommand command = TBassFileEncoder::BuildCommand(*settings, c.rate, c.file);
        const auto subst = [&](std::string s) {
            const size_t at = s.find("%s");
            return at == std::string::npos ? s : s.replace(at, 2, c.file);
        };
        EXPECT_EQ(command.command.text, subst(c.text));
        // The program itself, started from PATH with a stream of that rate.
        const std::string program = c.format == effMP3 ? "lame" : "oggenc";
        TSignalStream stream(c.rate, 2, 4410, [](int64_t, uint32_t, double) { return 0.25f; });
        std::string file = c.file;
        const sound::HENCODE handle = encoder->SetupEncoder(Settings(), stream.Handle(), file, 0);
        ReadThrough(stream.Handle());
        ASSERT_TRUE(sound::Encode_Stop(handle));
        std::vector<std::string> expected;
        for (const std::string& a : c.args) expected.push_back(subst(a));
        EXPECT_EQ(ArgsOf(program), expected);
        // 16-bit samples: 0.25 is 8192.
        const std::string raw = ReadBytes(folder.File("out/" + program + ".raw"));
        ASSERT_EQ(raw.size(), 4410u * 4);
        int16_t first;
        std::memcpy(&first, raw.data(), 2);
        EXPECT_EQ(first, 8192);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("pwned")));
    (void)source;
}

TEST_F(FileEncoderTest, AMissingExtensionIsAppendedForTheCaller) {
    KESTROVA_REQUIRE_TOOLS("python3");
    const TFileEncPath path(StandIns(), false);
    struct TCase {
        TEncoderFileFormat format;
        std::string name, becomes;
    };
    const std::vector<TCase> cases = {
        {effOggVorbis, folder.File("take"), folder.File("take.ogg")},
        {effMP3, folder.File("x.mp3"), folder.File("x.mp3")},
        {effWAV16, folder.File("w"), folder.File("w.wav")},
        {effMP3, folder.File("y.ogg"), folder.File("y.ogg")},
    };
    for (const TCase& c : cases) {
        Use(c.format);
        TSignalStream stream(44100, 2, 100, [](int64_t, uint32_t, double) { return 0.0f; });
        std::string name = c.name;
        const sound::HENCODE handle = encoder->SetupEncoder(Settings(), stream.Handle(), name, 0);
        sound::Encode_Stop(handle);
        EXPECT_EQ(name, c.becomes);
    }
}

TEST_F(FileEncoderTest, LimitsInBytesDoNotWrap) {
    struct TCase {
        uint32_t rate;
        TTimeValue minutes;
        uint32_t flags;
        uint64_t bytes;
    };
    const std::vector<TCase> cases = {
        {44100, 500, sound::ENCODE_NOHEAD | sound::ENCODE_FP_16BIT, 5292000000ull},
        {44100, 500, sound::ENCODE_PCM, 10584000000ull},
        {44100, 10, sound::ENCODE_PCM | sound::ENCODE_FP_16BIT, 105840000ull},
        {48000, 0.05, sound::ENCODE_PCM | sound::ENCODE_FP_16BIT, 576000ull},
        {44100, 0, sound::ENCODE_PCM, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.minutes);
        TSignalStream stream(c.rate, 2, 1, [](int64_t, uint32_t, double) { return 0.0f; });
        EXPECT_EQ(TBassFileEncoder::LimitBytes(stream.Handle(), c.minutes, c.flags), c.bytes);
    }
}

// The real encoders on a 10 s source; the results read by ffprobe and by our decoder.
TEST_F(FileEncoderTest, RealFilesOfEachFormat) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "oggenc", "ffprobe");
    const std::string source = Source();
    const std::vector<float> original = DecodeFloat(source);
    ASSERT_EQ(original.size(), 441000u * 2);

    std::string wav16 = folder.File("out16");
    Use(effWAV16);
    Encode(source, wav16);
    EXPECT_EQ(wav16, folder.File("out16.wav"));
    EXPECT_EQ(Probe(wav16, "stream=codec_name,sample_rate,channels"), "pcm_s16le\n44100\n2\n");
    EXPECT_EQ(DecodeFloat(wav16), original) << "a 16-bit source is kept exactly";

    std::string wav32 = folder.File("out32.wav");
    Use(effWAV32);
    Encode(source, wav32);
    EXPECT_EQ(Probe(wav32, "stream=codec_name"), "pcm_f32le\n");
    EXPECT_EQ(DecodeFloat(wav32), original);

    std::string mp3 = folder.File("out.mp3");
    Use(effMP3);
    Encode(source, mp3);
    EXPECT_EQ(Probe(mp3, "stream=codec_name,sample_rate,channels,bit_rate"), "mp3\n44100\n2\n128000\n");
    const std::vector<float> decoded = DecodeFloat(mp3);
    EXPECT_EQ(decoded.size(), 441000u * 2) << "lame's header gives the delay and the padding";

    std::string ogg = folder.File("out.ogg");
    Use(effOggVorbis);
    Encode(source, ogg);
    EXPECT_EQ(Probe(ogg, "stream=codec_name,sample_rate,channels"), "vorbis\n44100\n2\n");
    EXPECT_NEAR(std::stod(Probe(ogg, "format=duration")), 10.0, 0.001);
}

// lame and oggenc read stereo: a mono or a six-channel file goes through a stereo mix of it and
// keeps its length and its sound.
TEST_F(FileEncoderTest, FilesOfOtherChannelCountsKeepTheirLength) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "oggenc");
    for (const int channels : {1, 6}) {
        const std::string source = folder.File(Format("c%d.wav", channels));
        ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", std::to_string(channels), "-b", "16", source, "synth", "2",
                           "sine", "440", "gain", "-3"}),
                  0);
        for (const TEncoderFileFormat format : {effMP3, effOggVorbis, effWAV16}) {
            SCOPED_TRACE(Format("%d channels, %s", channels, EnumCaption(format).c_str()));
            Use(format);
            std::string file = folder.File(Format("c%d-%d", channels, static_cast<int>(format)));
            Encode(source, file);
            const sound::HSTREAM decoded = sound::StreamCreateFile(file, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
            ASSERT_NE(decoded, 0u);
            sound::TChannelInfo info;
            sound::ChannelGetInfo(decoded, info);
            const std::vector<uint8_t> bytes = DecodeAll(decoded);
            sound::StreamFree(decoded);
            EXPECT_EQ(info.chans, format == effWAV16 ? static_cast<uint32_t>(channels) : 2u);
            const size_t frames = bytes.size() / 4 / info.chans;
            if (format == effOggVorbis) EXPECT_NEAR(static_cast<double>(frames), 88200.0, 2.0);
            else EXPECT_EQ(frames, 88200u);
            std::vector<float> samples(bytes.size() / 4);
            std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
            EXPECT_NEAR(MeasureTone(samples, info.chans, 44100, 0).frequency, 440, 2);
        }
    }
}

TEST_F(FileEncoderTest, ALimitEndsTheFileAndTellsOnce) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame");
    const std::string source = Source();
    for (const TEncoderFileFormat format : {effWAV16, effMP3}) {
        SCOPED_TRACE(EnumCaption(format));
        Use(format);
        const sound::HSTREAM stream = sound::StreamCreateFile(source, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        ASSERT_NE(stream, 0u);
        std::string file = folder.File(format == effWAV16 ? "limit.wav" : "limit.mp3");
        const sound::HENCODE handle = encoder->SetupEncoder(Settings(), stream, file, 0.05);
        TFileEncNotify notify;
        sound::Encode_SetNotify(handle, &TFileEncNotify::Proc, &notify);
        ReadThrough(stream);
        ASSERT_TRUE(WaitUntil([&] { return notify.count.load() > 0; }, 20000));
        EXPECT_EQ(sound::Encode_IsActive(handle), sound::ACTIVE_STOPPED);
        ASSERT_TRUE(sound::Encode_Stop(handle));
        sound::StreamFree(stream);
        EXPECT_EQ(notify.count.load(), 1);
        EXPECT_EQ(DecodeFloat(file).size(), 132300u * 2) << "3.0 s";
    }
}

TEST_F(FileEncoderTest, FailuresRaiseBeforeAnyProgress) {
    KESTROVA_REQUIRE_TOOLS("sox");
    const std::string source = Source(1.0);
    const size_t encoders = sound::Encode_Count();
    struct TCase {
        TEncoderFileFormat format;
        std::string file;
        bool emptyPath;
        std::string message;
    };
    const std::string mp3 = folder.File("x.mp3");
    const std::string wav = folder.File("no/such/folder/x.wav");
    const std::vector<TCase> cases = {
        {effMP3, mp3, true, "Error starting encoder process lame -m j -r --bitwidth 16 -s 44.1 -b 128  - \"" + mp3 + "\": lame missing?"},
        {effOggVorbis, folder.File("x.ogg"), true,
         "Error starting encoder process oggenc -r -R 44100 -b 128  -o \"" + folder.File("x.ogg") + "\" -: oggenc missing?"},
        {effWAV16, wav, false, "Error starting encoder for " + wav + ": couldn't create the file (BASS error 33)"},
        {effWMA, folder.File("x.wma"), false, "Unhandled format"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        Use(c.format);
        const std::string empty = folder.File("empty-bin");
        std::filesystem::create_directories(empty);
        std::optional<TFileEncPath> path;
        if (c.emptyPath) path.emplace(empty, true);
        auto progress = MakeRef<TFileEncProgress>();
        std::string file = c.file;
        try {
            Encode(source, file, TRef<IProgressIndicator>(progress.get()));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(progress->starts, 0);
        EXPECT_TRUE(progress->positions.empty());
        EXPECT_FALSE(std::filesystem::exists(c.file));
        EXPECT_EQ(sound::Encode_Count(), encoders) << "no encoder and no child left";
    }
    // Not audio at all.
    const std::string text = folder.File("not-audio.mp3");
    WriteBytes(text, std::string(10000, 'x'));
    std::string file = folder.File("y.mp3");
    try {
        Encode(text, file);
        ADD_FAILURE() << "no exception";
    } catch (const EBassAudio& e) {
        EXPECT_EQ(std::string(e.what()).rfind("BASS_StreamCreateFileUser: ", 0), 0u) << e.what();
    }
    // Settings of another kind.
    TSignalStream stream(44100, 2, 10, [](int64_t, uint32_t, double) { return 0.0f; });
    try {
        encoder->SetupEncoder(nullptr, stream.Handle(), file, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid encoder settings class");
    }
}

TEST_F(FileEncoderTest, ProgressRisesToTheEndAndACancelLeavesAPartialFile) {
    KESTROVA_REQUIRE_TOOLS("sox", "lame");
    const std::string source = Source();
    Use(effMP3);
    auto progress = MakeRef<TFileEncProgress>();
    std::string full = folder.File("full.mp3");
    Encode(source, full, TRef<IProgressIndicator>(progress.get()));
    EXPECT_EQ(progress->title, "Converting into " + full);
    EXPECT_EQ(progress->max, 1000);
    EXPECT_EQ(progress->starts, 1);
    EXPECT_EQ(progress->stops, 1);
    ASSERT_FALSE(progress->positions.empty());
    EXPECT_TRUE(std::is_sorted(progress->positions.begin(), progress->positions.end()));
    EXPECT_EQ(progress->positions.back(), 1000);
    EXPECT_EQ(progress->texts.back(), "100.0%");
    EXPECT_EQ(progress->texts.size(), progress->positions.size());

    const size_t encoders = sound::Encode_Count();
    auto canceling = MakeRef<TFileEncProgress>();
    canceling->cancelAtFirst = true;
    std::string partial = folder.File("partial.mp3");
    Encode(source, partial, TRef<IProgressIndicator>(canceling.get()));
    EXPECT_EQ(canceling->positions.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(partial));
    EXPECT_GT(std::filesystem::file_size(partial), 0u);
    EXPECT_LT(std::filesystem::file_size(partial) * 4, std::filesystem::file_size(full));
    EXPECT_EQ(sound::Encode_Count(), encoders) << "the program was stopped";
}

TEST(EncoderCommandTextTest, UrlPasswordsAreMasked) {
    struct TCase {
        std::string text, masked;
    };
    const std::vector<TCase> cases = {
        {"ffmpeg -f s16le -i - -f mp3 icecast://source:secret@127.0.0.1:8000/live",
         "ffmpeg -f s16le -i - -f mp3 icecast://source:***@127.0.0.1:8000/live"},
        {"x \"http://u:p@ss@host/a\" y", "x \"http://u:***@host/a\" y"},
        {"a http://user@host/ b", "a http://user@host/ b"},
        {"lame -m j -r - \"/t/a b.mp3\"", "lame -m j -r - \"/t/a b.mp3\""},
        {"one rtmp://a:b@h two sftp://c:d@e", "one rtmp://a:***@h two sftp://c:***@e"},
        {"://x:y@z", "://x:y@z"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(MaskUrlPasswords(c.text), c.masked) << c.text;
}

TEST(EncoderCommandTextTest, DecimalTexts) {
    const std::vector<std::pair<double, std::string>> cases = {
        {44.1, "44.1"}, {48.0, "48"}, {22.05, "22.05"}, {11.025, "11.025"}, {8.0, "8"}, {96.0, "96"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(EncoderDecimalText(value), text);
}

} // namespace
} // namespace kestrova::test
