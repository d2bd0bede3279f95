// The external-encoder connection base: its stored keys, formats, command lines and restarts, and a
// test kind that streams its connection mixer through the real lame and oggenc into a file.

#include "audio/streaming/base_bass_enc_encoder_connection.h"
#include "audio_test_support.h"
#include "core/format.h"
#include "core/ini_file_configuration.h"
#include "graph_test_support.h"
#include "sound/encode/encode.h"
#include "sound/mixer.h"
#include "sound_test_support.h"
#include "support/memory_configuration.h"
#include "support/test_files.h"
#include "support/tone_analysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kestrova::test {
namespace {

// A kind on the base: its connect starts the connection's encoder program on the connection
// mixer and writes what the program outputs to a file.
class TBassEncTestConnection : public TBaseBassEncEncoderConnection {
    KESTROVA_CLASS(TBassEncTestConnection)
public:
    using TBaseBassEncEncoderConnection::TBaseBassEncEncoderConnection;

    TBassStreamingFormats allowed{sfMP3, sfOggVorbis, sfCustom};
    std::string outputFile;
    int connects = 0;
    int disconnects = 0;

    TBassStreamingFormats GetAllowedAudioFormats() override { return allowed; }

protected:
    std::string DoGetCaption() override { return "Test stream"; }
    void DoConnect() override {
        ++connects;
        if (outputFile.empty()) {
            SetState(ecsConnected);
            return;
        }
        m_output = std::fopen(outputFile.c_str(), "wb");
        m_handle = sound::Encode_Start(GetConnectionMixer(), GetEncoderCommand(),
                                       sound::ENCODE_NOHEAD | sound::ENCODE_FP_16BIT | sound::ENCODE_AUTOFREE,
                                       &TBassEncTestConnection::Output, this);
        SetState(m_handle != 0 ? ecsConnected : ecsError);
    }
    void DoDisconnect() override {
        ++disconnects;
        if (m_handle != 0) sound::Encode_Stop(m_handle);
        m_handle = 0;
        if (m_output) std::fclose(m_output);
        m_output = nullptr;
    }

private:
    static void Output(sound::HENCODE, sound::HSTREAM, const void* buffer, uint32_t length, void* user) {
        auto* self = static_cast<TBassEncTestConnection*>(user);
        std::fwrite(buffer, 1, length, self->m_output);
    }

    sound::HENCODE m_handle = 0;
    FILE* m_output = nullptr;
};
KESTROVA_CLASS_IMPL(TBassEncTestConnection)

class BassEncEncoderConnectionTest : public TAudioFixture {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        connection = New<TBassEncTestConnection>(Inst());
    }
    void TearDown() override {
        if (connection) connection->SetActive(false);
        if (connection) connection->SetEncoderStream(0);
        connection = nullptr;
        signal.reset();
        if (stream != 0) sound::StreamFree(stream);
        TAudioFixture::TearDown();
    }
    // A 44100 Hz stereo stream as the encoder's mix.
    void GiveStream() {
        signal = std::make_unique<TSignalStream>(44100, 2, 44100 * 60, [](int64_t, uint32_t, double) { return 0.0f; });
        connection->SetEncoderStream(signal->Handle());
    }
    uint32_t ChangeBitsOf(const std::function<void()>& change) {
        connection->AddObserver(observer->Handle());
        ClearReceived();
        change();
        uint32_t bits = 0;
        for (const TReceived& r : Received())
            if (r.type == "CHANGE" && r.sender == connection->GetObjectID()) bits |= static_cast<uint32_t>(r.data[0].AsInt64());
        connection->RemoveObserver(observer->Handle());
        return bits;
    }

    TRef<TMemoryConfiguration> config;
    TRef<TBassEncTestConnection> connection;
    std::unique_ptr<TSignalStream> signal;
    sound::HSTREAM stream = 0;
};

TEST_F(BassEncEncoderConnectionTest, FormatHelpers) {
    EXPECT_EQ(StreamingFormatToStr(sfMP3), "mp3");
    EXPECT_EQ(StreamingFormatToStr(sfOggVorbis), "ogg");
    EXPECT_EQ(StreamingFormatToStr(sfCustom), "custom");
    EXPECT_EQ(StreamingFormatCaption(sfMP3), "MP3");
    EXPECT_EQ(StreamingFormatCaption(sfOggVorbis), "Ogg Vorbis");
    EXPECT_EQ(StreamingFormatCaption(sfCustom), "Custom");
    const TBassStreamingFormats all{sfMP3, sfOggVorbis, sfCustom};
    const TBassStreamingFormats shoutcast{sfMP3, sfCustom};
    struct TCase {
        const char* text;
        TBassStreamingFormats allowed;
        TBassStreamingFormat dflt, result;
    };
    const std::vector<TCase> cases = {
        {"ogg", all, sfMP3, sfOggVorbis}, {"ogg", shoutcast, sfMP3, sfMP3},   {"OGG", all, sfCustom, sfCustom},
        {"custom", shoutcast, sfMP3, sfCustom}, {"", all, sfOggVorbis, sfOggVorbis}, {"mp3", {}, sfCustom, sfCustom},
    };
    for (const TCase& c : cases) EXPECT_EQ(StrToStreamingFormat(c.text, c.allowed, c.dflt), c.result) << c.text;
    EXPECT_EQ(connection->TBaseBassEncEncoderConnection::GetAllowedAudioFormats(), all);
}

TEST_F(BassEncEncoderConnectionTest, KeysRoundTripInTheirOrder) {
    // An INI file keeps the keys in the order they were written.
    TTempFolder iniFolder;
    TRef<IConfiguration> ini = TIniFileConfiguration::Create(iniFolder.Path());
    instance->SetConfig(ini);
    connection->SetHostname("stream.example");
    connection->SetPort(8010);
    connection->SetAudioFormat(sfOggVorbis);
    connection->SetBitrate(96);
    connection->SetMode(amJointStereo);
    connection->SetMimeType("audio/aac");
    connection->SetEncoderOptions("-q 3");
    connection->SetTitle("T");
    connection->SetURL("http://u");
    connection->SetGenre("G");
    connection->SetAIM("a");
    connection->SetIRC("i");
    connection->SetICQ("q");
    connection->SetDescription("D");
    connection->SetCountListeners(false);
    connection->SaveConfig("enc", "C1");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Hostname", "stream.example"}, {"Port", "8010"}, {"Format", "ogg"}, {"Bitrate", "96"},
        {"Mode", "jointstereo"}, {"MIMEType", "audio/aac"}, {"EncoderOptions", "-q 3"}, {"Title", "T"},
        {"URL", "http://u"}, {"Genre", "G"}, {"AIM", "a"}, {"IRC", "i"}, {"ICQ", "q"}, {"Description", "D"},
        {"CountListeners", "off"}};
    TRef<IStrings> lines = ini->ReadSectionValues("enc", "C1");
    std::vector<std::pair<std::string, std::string>> ours;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        const std::string key = lines->GetName(i);
        if (std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; }) != expected.end())
            ours.emplace_back(key, lines->GetValueFromIndex(i));
    }
    EXPECT_EQ(ours, expected);
    // The base's keys come first.
    ASSERT_GT(lines->GetCount(), 0);
    EXPECT_NE(lines->GetName(0), "Hostname");

    auto loaded = New<TBassEncTestConnection>(Inst());
    loaded->LoadConfig("enc", "C1");
    EXPECT_EQ(loaded->GetHostname(), "stream.example");
    EXPECT_EQ(loaded->GetPort(), 8010);
    EXPECT_EQ(loaded->GetAudioFormat(), sfOggVorbis);
    EXPECT_EQ(loaded->GetBitrate(), 96);
    EXPECT_EQ(loaded->GetMode(), amJointStereo);
    EXPECT_EQ(loaded->GetMimeType(), "audio/aac");
    EXPECT_EQ(loaded->GetEncoderOptions(), "-q 3");
    EXPECT_EQ(loaded->GetTitle(), "T");
    EXPECT_EQ(loaded->GetURL(), "http://u");
    EXPECT_EQ(loaded->GetGenre(), "G");
    EXPECT_EQ(loaded->GetAIM(), "a");
    EXPECT_EQ(loaded->GetIRC(), "i");
    EXPECT_EQ(loaded->GetICQ(), "q");
    EXPECT_EQ(loaded->GetDescription(), "D");
    EXPECT_FALSE(loaded->GetCountListeners());
    loaded = nullptr;
    instance->SetConfig(config);
}

TEST_F(BassEncEncoderConnectionTest, LoadingKeepsWhatIsNotAllowedOrNotKnown) {
    struct TCase {
        const char* format;
        const char* mode;
        TBassStreamingFormat formatAs;
        TAudioMode modeAs;
    };
    const std::vector<TCase> cases = {
        {"ogg", "mono", sfMP3, amMono},          // not allowed for this kind
        {"custom", "Stereo", sfCustom, amJointStereo}, // case differs: the mode stays
        {"flac", "jointstereo", sfMP3, amJointStereo},
        {"mp3", "stereo", sfMP3, amStereo},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.format);
        config->EraseSection("enc", "C2");
        config->WriteString("enc", "C2", "Format", c.format);
        config->WriteString("enc", "C2", "Mode", c.mode);
        auto loaded = New<TBassEncTestConnection>(Inst());
        loaded->allowed = {sfMP3, sfCustom};
        loaded->SetMode(amJointStereo);
        loaded->LoadConfig("enc", "C2");
        EXPECT_EQ(loaded->GetAudioFormat(), c.formatAs);
        EXPECT_EQ(loaded->GetMode(), c.modeAs);
    }
}

TEST_F(BassEncEncoderConnectionTest, CommandLines) {
    GiveStream();
    struct TCase {
        TBassStreamingFormat format;
        TAudioMode mode;
        std::string options;
        std::string text;
        std::vector<std::string> args;
    };
    const std::string custom = "ffmpeg -f s16le -i - -f adts -";
    const std::vector<TCase> cases = {
        {sfMP3, amStereo, "", "lame -m s -r -s 44100 -b 128  -", {"lame", "-m", "s", "-r", "-s", "44100", "-b", "128", "-"}},
        {sfMP3, amMono, "", "lame -m m -a -r -s 44100 -b 128  -",
         {"lame", "-m", "m", "-a", "-r", "-s", "44100", "-b", "128", "-"}},
        {sfMP3, amJointStereo, "--tt \"A B\"", "lame -m j -r -s 44100 -b 128 --tt \"A B\" -",
         {"lame", "-m", "j", "-r", "-s", "44100", "-b", "128", "--tt", "A B", "-"}},
        {sfOggVorbis, amStereo, "", "oggenc -r -R 44100 -b 128 -m 16   -",
         {"oggenc", "-r", "-R", "44100", "-b", "128", "-m", "16", "-"}},
        {sfOggVorbis, amMono, "", "oggenc -r -R 44100 -b 128 -m 16 --downmix  -",
         {"oggenc", "-r", "-R", "44100", "-b", "128", "-m", "16", "--downmix", "-"}},
        {sfCustom, amStereo, "", "", {}},
        {sfCustom, amStereo, custom, custom, {"ffmpeg", "-f", "s16le", "-i", "-", "-f", "adts", "-"}},
        {sfCustom, amStereo, "sh -c \"x; y\" > out", "sh -c \"x; y\" > out", {"sh", "-c", "x; y", ">", "out"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        connection->SetAudioFormat(c.format);
        connection->SetMode(c.mode);
        connection->SetEncoderOptions(c.options);
        EXPECT_EQ(connection->GetCommandLine(), c.text);
        const sound::TEncodeCommand command = connection->GetEncoderCommand();
        EXPECT_EQ(command.text, c.text);
        EXPECT_EQ(command.arguments, c.args);
    }
}

TEST_F(BassEncEncoderConnectionTest, WithoutAStreamTheSampleRateIsAnError) {
    try {
        connection->GetStreamSamplerate();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Error determining stream samplerate for encoder Test stream: invalid handle (BASS error 5)");
    }
    EXPECT_THROW(connection->GetCommandLine(), Exception);
    connection->SetAudioFormat(sfCustom);
    EXPECT_EQ(connection->GetCommandLine(), "") << "the custom command needs no stream";
    GiveStream();
    EXPECT_EQ(connection->GetStreamSamplerate(), 44100);
}

TEST_F(BassEncEncoderConnectionTest, EncoderSettingsRestartAConnectedConnectionOnce) {
    GiveStream();
    connection->SetActive(true);
    ASSERT_EQ(connection->GetState(), ecsConnected);
    ASSERT_EQ(connection->connects, 1);
    struct TCase {
        const char* what;
        std::function<void()> change;
        uint32_t bits;
        int restarts;
    };
    const std::vector<TCase> cases = {
        {"bit rate", [&] { connection->SetBitrate(192); }, 0x4004, 1},
        {"bit rate and mode together", [&] {
             TUpdateBracket bracket(connection.get());
             connection->SetBitrate(64);
             connection->SetMode(amMono);
         }, 0x4004, 1},
        {"same bit rate", [&] { connection->SetBitrate(64); }, 0, 0},
        {"listener count switch", [&] { connection->SetCountListeners(false); }, 0x1, 0},
        {"title", [&] { connection->SetTitle("New"); }, 0x8004, 1},
        {"options", [&] { connection->SetEncoderOptions("-q 2"); }, 0x4004, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int connects = connection->connects, disconnects = connection->disconnects;
        const uint32_t bits = ChangeBitsOf(c.change);
        EXPECT_EQ(bits & 0xFFFFu & ~0x2000u, c.bits);
        EXPECT_EQ(connection->connects - connects, c.restarts);
        EXPECT_EQ(connection->disconnects - disconnects, c.restarts);
        EXPECT_EQ(connection->GetState(), ecsConnected);
    }
}

// The test kind streams its connection mixer through the real programs; the pull thread drives
// it on the fixture's clock, so 5 s of the mix are 500 steps, however busy the machine is.
TEST_F(BassEncEncoderConnectionTest, StreamingThroughTheRealPrograms) {
    KESTROVA_REQUIRE_TOOLS("lame", "oggenc", "ffprobe");
    TTempFolder folder;
    const std::string tone = folder.File("tone.wav");
    WriteFloatWav(tone, 44100, 2, Tone(1000, 0.5f, 44100, 2, 44100 * 20));
    for (const TBassStreamingFormat format : {sfMP3, sfOggVorbis}) {
        SCOPED_TRACE(StreamingFormatToStr(format));
        stream = sound::StreamCreateFile(tone, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        ASSERT_NE(stream, 0u);
        connection->SetEncoderStream(stream);
        connection->SetAudioFormat(format);
        connection->outputFile = folder.File("stream." + StreamingFormatToStr(format));
        connection->SetActive(true);
        ASSERT_EQ(connection->GetState(), ecsConnected);
        const sound::HSTREAM mixer = connection->GetConnectionMixer();
        const sound::QWORD fiveSeconds = sound::ChannelSeconds2Bytes(mixer, 5.0);
        for (int step = 0; step < 2000; ++step) {
            const sound::QWORD at = sound::ChannelGetPosition(mixer, sound::POS_BYTE);
            if (at != static_cast<sound::QWORD>(-1) && at >= fiveSeconds) break;
            clock.Advance(10);
            clock.WaitUntilSettled();
        }
        connection->SetActive(false);
        connection->SetEncoderStream(0);
        sound::StreamFree(stream);
        stream = 0;
        const std::string file = connection->outputFile;
        const TToolResult probe = RunTool("ffprobe -v error -show_entries stream=sample_rate,channels:format=duration "
                                          "-of default=nw=1:nk=1 " + ShellQuote(file));
        std::istringstream lines(probe.output);
        std::string rate, channels, duration;
        std::getline(lines, rate);
        std::getline(lines, channels);
        std::getline(lines, duration);
        EXPECT_EQ(rate, "44100");
        EXPECT_EQ(channels, "2");
        ASSERT_FALSE(duration.empty()) << probe.output;
        EXPECT_NEAR(std::stod(duration), 5.0, 0.2);
        const sound::HSTREAM decoded = sound::StreamCreateFile(file, sound::STREAM_DECODE | sound::SAMPLE_FLOAT);
        ASSERT_NE(decoded, 0u);
        const std::vector<uint8_t> bytes = DecodeAll(decoded);
        sound::StreamFree(decoded);
        std::vector<float> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        const TToneMeasure measured = MeasureTone(samples, 2, 44100, 0);
        EXPECT_NEAR(measured.frequency, 1000, 2);
        EXPECT_NEAR(measured.peak, 0.5, 0.05);
    }
}

} // namespace
} // namespace kestrova::test
