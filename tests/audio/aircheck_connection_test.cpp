// The aircheck connection on the manual clock, from 2024-03-05 14:03:07: the streaming encoder's
// mix (its local output the silent device) carries a continuous signal, the connection records
// it into real files (the sound layer's WAV writer, or lame), and sox and ffprobe read them.

#include "audio/streaming/aircheck_encoder_connection.h"
#include "audio_test_support.h"
#include "core/date_time.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "sound_test_support.h"
#include "streaming_encoder_parts.h"
#include "support/memory_configuration.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <thread>

namespace kestrova::test {
namespace {

// What a program prints, without its last line end.
std::string AircheckRun(const std::string& command) {
    // All trailing line ends go, not just one, so a one-line answer can be compared with a plain
    // string.
    std::string text = RunTool(command).output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Left: a ramp that 16-bit samples hold exactly, frame n at (n mod 30000 + 1) / 32768, so a
// frame tells its place; right: a 1 kHz sine of amplitude 0.5.
float AircheckSignal(int64_t frame, uint32_t channel, double) {
    // The values run from 1 to 30000 and never reach 0, so a ramp sample differs from digital
    // silence. Frame 29999 gives 30000 and frame 30000 starts again at 1.
    if (channel == 0) return static_cast<float>(frame % 30000 + 1) / 32768.0f;
    return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 44100.0));
}
// The inverse of the left channel's ramp: sample 1 is place 0, sample 30000 is place 29999. The
// place is the frame number modulo 30000, so distances between places have to be taken modulo
// 30000 too.
int64_t AircheckRampPlace(int16_t sample) { return sample - 1; }

// Linux lists each thread of the process as a folder whose comm file holds the name, cut to 15
// characters; a longer prefix would match no thread.
int AircheckThreadsNamed(const std::string& prefix) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // A thread that ended after it was listed leaves the name empty, which a non-empty prefix
        // does not match.
        if (name.rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

// Holds one running streaming encoder whose mixer plays the test signal. Tests add connections
// with AddAircheck, move the clock with Run, and then judge the result by the connection's state,
// the instance's log and the files under root.
class AircheckConnectionTest : public TAudioFixture, protected TStreamingEncoderParts {
protected:
    void SetUp() override {
        TAudioFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(config);
        InstallEncoderParts(*instance);
        TRef<IStrings> regions = TStringsAdapter::Create();
        regions->Add("Common");
        instance->SetRegions(regions);
        root = folder.Path() + "/";
        instance->SetRootFolder(root);
        // FakeNow follows the clock from 2024-03-05 14:03:07 on.
        instance->SetTimeCorrection(TDateTime(EncodeDateTime({2024, 3, 5, 14, 3, 7, 0}).Value - clock.Now().Value));
        AssignEncoderOutput(*instance, "NOAUDIO");
        encoder = New<TBassStreamingEncoder>(Inst());
        // 400 seconds of signal, well beyond the 125 seconds of the longest test, so a recording
        // does not run into the signal's end.
        signal = std::make_unique<TSignalStream>(44100, 2, 400 * 44100, AircheckSignal);
        ASSERT_TRUE(sound::Mixer_StreamAddChannel(encoder->GetChannel(), signal->Handle(), SpeakerFlags(1)));
        encoder->Connect(false);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the connections before the encoder they were
        // added to, the encoder before the signal its mixer plays, and the encoder parts before
        // the base class takes the instance down.
        connections.clear();
        encoder = nullptr;
        signal.reset();
        RemoveEncoderParts(*instance);
        TAudioFixture::TearDown();
    }

    TRef<TAircheckEncoderConnection> NewAircheck(const std::function<void(TAircheckEncoderConnection&)>& configure = {}) {
        auto connection = New<TAircheckEncoderConnection>(Inst());
        // Runs before the connection is added to the encoder, so these settings are in place when
        // the first file starts and cause no restart.
        if (configure) configure(*connection);
        return connection;
    }
    // Added to the running encoder, which starts it.
    TRef<TAircheckEncoderConnection> AddAircheck(const std::function<void(TAircheckEncoderConnection&)>& configure = {}) {
        auto connection = NewAircheck(configure);
        // The fixture keeps its own reference until TearDown. A test that wants the connection
        // gone earlier has to clear this vector, the encoder's list and its local reference.
        connections.push_back(connection);
        encoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.get())));
        return connection;
    }
    // 16-bit samples hold the left channel's ramp without rounding, which the frame comparison
    // between split files relies on.
    static void Format16(TAircheckEncoderConnection& c) {
        Supports<IBassFileEncoderSettings>(c.GetEncoderSettings())->SetAudioFormat(effWAV16);
    }
    // Lets the program run for ms of clock time in 10 ms steps. A file that ended at its limit is
    // followed by the next before the clock goes on (the end arrives from the encoder's thread).
    void Run(const TRef<TAircheckEncoderConnection>& c, int64_t ms) {
        // The time is rounded up to whole steps of 10 ms. A failed wait inside leaves only this
        // function, because ASSERT returns from the function it stands in; the calling test goes
        // on.
        for (int64_t done = 0; done < ms; done += 10) {
            clock.Advance(10);
            // The handle is 0 while the connection is stopped or in error. Then there is no next
            // file to wait for and the clock simply advances.
            const sound::HENCODE handle = c->GetEncoderHandle();
            if (handle != 0 && sound::Encode_IsActive(handle) != sound::ACTIVE_PLAYING) {
                // The limit of 20 seconds is real time: the encoder's end comes from another
                // thread, which the manual clock does not drive. Without the wait the clock would
                // run on between two files and the gap would depend on the machine's speed.
                ASSERT_TRUE(WaitUntil([&] { return c->GetEncoderHandle() != handle; }, 20000));
            }
        }
        clock.WaitUntilSettled();
    }
    std::vector<std::string> Log(const std::string& prefix, TLogCategory category) {
        return LoggedLines(*instance, prefix, category);
    }
    static std::string Soxi(const std::string& option, const std::string& path) {
        // Error output is discarded, so a missing or unreadable file gives an empty text:
        // comparisons fail on it and std::stod throws. The path stands in single quotes and must
        // not contain one.
        return AircheckRun("soxi " + option + " '" + path + "' 2>/dev/null");
    }
    // count frames (16-bit stereo) of the file from frame first on.
    static std::vector<int16_t> Frames(const std::string& path, int64_t first, int64_t count) {
        // The s after each number makes sox count samples per channel instead of seconds. The -v
        // keeps od from shortening repeated lines to an asterisk, at which the reading loop below
        // would stop.
        const std::string raw = AircheckRun(Format("sox '%s' -t raw -e signed -b 16 - trim %ds %ds 2>/dev/null | od -An -v -td2",
                                                   path, static_cast<int32_t>(first), static_cast<int32_t>(count)));
        std::vector<int16_t> samples;
        std::istringstream words(raw);
        int value;
        while (words >> value) samples.push_back(static_cast<int16_t>(value));
        // Two values for each frame, left before right, so index 0 is the ramp sample of the first
        // frame. Fewer values than asked for mean that the file ended early.
        return samples;
    }
    std::string AircheckFolder() { return root + "Aircheck/"; }
    // The files the connection started, from the log.
    std::vector<std::string> StartedFiles() {
        std::vector<std::string> files;
        // The prefix "Encoding into " is 14 characters long; what follows is the full path.
        for (const std::string& line : Log("Encoding into ", lcInfo)) files.push_back(line.substr(14));
        return files;
    }
    // The seconds from 14:03:07 to the time in a file name "...-hh-mm-ss.wav".
    static double SecondsIntoTheRecording(const std::string& file) {
        // The last 12 characters are "hh-mm-ss.wav", of which the first 8 are the time. This needs
        // a template ending in the time and an extension of three letters.
        const std::string time = file.substr(file.size() - 12, 8);
        const int h = std::stoi(time.substr(0, 2)), m = std::stoi(time.substr(3, 2)), sec = std::stoi(time.substr(6, 2));
        // For 14-04-07 this is 0 + 60 + 0 = 60 seconds. The date is not looked at, so a recording
        // across midnight would give a negative number.
        return (h - 14) * 3600.0 + (m - 3) * 60.0 + (sec - 7);
    }

    TTempFolder folder;
    // Ends in a slash, so folder and file names are appended directly.
    std::string root;
    TRef<TMemoryConfiguration> config;
    TRef<TBassStreamingEncoder> encoder;
    std::unique_ptr<TSignalStream> signal;
    std::vector<TRef<TAircheckEncoderConnection>> connections;
};

TEST_F(AircheckConnectionTest, IdentityDefaultsAndChangeBits) {
    auto c = NewAircheck();
    EXPECT_EQ(TAircheckEncoderConnection::GetClassID(), "Aircheck");
    EXPECT_EQ(c->GetCaption(), "File (Aircheck)");
    EXPECT_EQ(c->GetDirectory(), root + "Aircheck");
    EXPECT_EQ(c->GetFilenameFormat(), "Aircheck-%Y-%M-%D-%h-%m-%s");
    EXPECT_EQ(c->GetSplitDuration(), 0);
    EXPECT_TRUE(Supports<IAircheckEncoderConnection>(TRef<IInterface>(static_cast<IEncoderConnection*>(c.get()))));
    c->AddObserver(observer->Handle());
    struct TCase {
        std::function<void()> change;
        uint32_t bits;
    };
    // Directory and file name format must report the same bits, the split duration only one of
    // them. Each value differs from the default, so there is a real change to report.
    const TCase cases[] = {{[&] { c->SetDirectory("/elsewhere"); }, 0x4004},
                           {[&] { c->SetFilenameFormat("%Y"); }, 0x4004},
                           {[&] { c->SetSplitDuration(5); }, 0x400}};
    for (const TCase& change : cases) {
        // Forgets the messages of the row before, so that only this change is counted.
        ClearReceived();
        change.change();
        std::vector<uint32_t> bits;
        for (const TReceived& r : Received())
            if (r.type == "CHANGE") bits.push_back(static_cast<uint32_t>(r.data[0].AsInt64()));
        // Compares with a list of one element: a second CHANGE message fails the test just as a
        // wrong bit does.
        EXPECT_EQ(bits, std::vector<uint32_t>{change.bits});
    }
    c->RemoveObserver(observer->Handle());
}

TEST_F(AircheckConnectionTest, TheDefaultTemplateWritesIntoTheAircheckFolder) {
    KESTROVA_REQUIRE_TOOLS("soxi");
    auto c = AddAircheck(Format16);
    const std::string path = AircheckFolder() + "Aircheck-2024-03-05-14-03-07.wav";
    EXPECT_EQ(c->GetState(), ecsConnected);
    EXPECT_EQ(c->GetCurrentFile(), path);
    EXPECT_EQ(Log("Encoding into", lcInfo), std::vector<std::string>{"Encoding into " + path});
    Run(c, 2000);
    // The file is measured only after the connection has stopped, when the encoder no longer
    // writes to it.
    c->SetActive(false);
    EXPECT_EQ(c->GetState(), ecsDisconnected);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Soxi("-b", path), "16");
    EXPECT_EQ(Soxi("-c", path), "2");
    EXPECT_EQ(Soxi("-r", path), "44100");
    // 2 seconds are 88200 frames; 882 frames are 20 ms, so the length may be off by two pull
    // slices.
    EXPECT_NEAR(std::stod(Soxi("-s", path)), 2 * 44100, 2 * 882);
}

TEST_F(AircheckConnectionTest, FolderPartsOfTheTemplateUseEitherSeparator) {
    struct TCase {
        std::string directory;
        std::string format;
    };
    // The rows cover backslashes, slashes and both in one template, and a directory with and
    // without its final slash.
    const TCase cases[] = {{"rec", "%Y\\%M\\file"}, {"rec/", "%Y/%M/file"}, {"rec2", "%Y/%M\\file"}};
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.format);
        const std::string directory = root + row.directory;
        auto c = AddAircheck([&](TAircheckEncoderConnection& a) {
            Format16(a);
            a.SetDirectory(directory);
            a.SetFilenameFormat(row.format);
        });
        // A final slash already in the directory must not be doubled in the reported path, so it
        // is added here only when absent.
        const std::string base = directory.back() == '/' ? directory : directory + "/";
        EXPECT_EQ(c->GetState(), ecsConnected);
        EXPECT_EQ(c->GetCurrentFile(), base + "2024/03/file.wav");
        Run(c, 100);
        c->SetActive(false);
        EXPECT_TRUE(std::filesystem::is_regular_file(base + "2024/03/file.wav"));
    }
}

TEST_F(AircheckConnectionTest, SubstitutedValuesNeverMakeFolders) {
    auto c = AddAircheck([&](TAircheckEncoderConnection& a) {
        Format16(a);
        a.SetFilenameFormat("%Y/%R{station}-x");
    });
    // An unknown runtime value expands to nothing; the folder part is the template's own.
    EXPECT_EQ(c->GetCurrentFile(), AircheckFolder() + "2024/-x.wav");
}

TEST_F(AircheckConnectionTest, Mp3RecordingLastsAsLongAsTheProgram) {
    KESTROVA_REQUIRE_TOOLS("lame", "ffprobe");
    auto c = AddAircheck([](TAircheckEncoderConnection& a) {
        Supports<IBassFileEncoderSettings>(a.GetEncoderSettings())->SetAudioFormat(effMP3);
    });
    const std::string path = AircheckFolder() + "Aircheck-2024-03-05-14-03-07.mp3";
    EXPECT_EQ(c->GetCurrentFile(), path);
    Run(c, 10000);
    c->SetActive(false);
    const std::string duration =
        AircheckRun("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
    ASSERT_FALSE(duration.empty());
    // The tolerance is just under two MP3 frames, each 1152 samples or about 26 ms at 44100 Hz.
    EXPECT_NEAR(std::stod(duration), 10.0, 0.05) << duration;
}

TEST_F(AircheckConnectionTest, FilesAreSplitAfterTheirMinutesWithoutLosingMoreThanASlice) {
    KESTROVA_REQUIRE_TOOLS("sox", "soxi", "od");
    auto c = AddAircheck([](TAircheckEncoderConnection& a) {
        Format16(a);
        a.SetSplitDuration(1);
    });
    // 125 seconds with a limit of one minute make two full files and a third that has run for
    // about 5 seconds and is still open.
    Run(c, 125000);
    const std::vector<std::string> files = StartedFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], AircheckFolder() + "Aircheck-2024-03-05-14-03-07.wav");
    // Each name is the moment its file started: a minute of audio after the one before (the
    // local output renders a little ahead of the clock, so the second may be one less).
    for (size_t i = 1; i < files.size(); ++i) EXPECT_NEAR(SecondsIntoTheRecording(files[i]), 60.0 * i, 1.5) << files[i];
    EXPECT_EQ(c->GetCurrentFile(), files[2]);
    EXPECT_EQ(c->GetState(), ecsConnected);
    // Exactly 60 * 44100 frames: the limit is kept to the frame, unlike the length of a file
    // stopped by hand. Both full files are complete while the third is still being written.
    EXPECT_EQ(Soxi("-s", files[0]), "2646000");
    EXPECT_EQ(Soxi("-s", files[1]), "2646000");
    c->SetActive(false);
    for (size_t join = 0; join + 1 < files.size(); ++join) {
        SCOPED_TRACE(files[join]);
        // Frames count from 0, so the last frame of a full file is number 2645999.
        const std::vector<int16_t> last = Frames(files[join], 2646000 - 1, 1);
        const std::vector<int16_t> first = Frames(files[join + 1], 0, 1);
        ASSERT_EQ(last.size(), 2u);
        ASSERT_EQ(first.size(), 2u);
        // Compares left samples only. If the last frame is at place 5999 and the next file starts
        // at 6000, 6000 - 5999 - 1 gives 0 missing; a start at 6882 gives 882. Adding 30000 covers
        // the ramp's wrap: 0 - 29999 - 1 + 30000 is 0 again. A frame recorded twice gives 29999
        // and fails as well.
        const int64_t missing = (AircheckRampPlace(first[0]) - AircheckRampPlace(last[0]) - 1 + 30000) % 30000;
        EXPECT_LE(missing, 882) << "at most one 20 ms pull slice between the files";
    }
}

TEST_F(AircheckConnectionTest, WithoutASplitDurationOneFileGrowsUntilDeactivated) {
    KESTROVA_REQUIRE_TOOLS("soxi");
    auto c = AddAircheck(Format16);
    // Five seconds more than the shortest split duration, so a default taken for one minute would
    // show up as a second file.
    Run(c, 65000);
    EXPECT_EQ(c->GetCurrentFile(), AircheckFolder() + "Aircheck-2024-03-05-14-03-07.wav");
    EXPECT_EQ(Log("Encoding into", lcInfo).size(), 1u);
    c->SetActive(false);
    // The path is still answered after the connection was deactivated. 65 seconds are 2866500
    // frames, again give or take two slices of 20 ms.
    EXPECT_NEAR(std::stod(Soxi("-s", c->GetCurrentFile())), 65 * 44100, 882 * 2);
}

TEST_F(AircheckConnectionTest, ANewSplitDurationAppliesFromTheNextFile) {
    KESTROVA_REQUIRE_TOOLS("soxi");
    auto c = AddAircheck([](TAircheckEncoderConnection& a) {
        Format16(a);
        a.SetSplitDuration(1);
    });
    const sound::HENCODE first = c->GetEncoderHandle();
    Run(c, 5000);
    c->SetSplitDuration(2);
    EXPECT_EQ(c->GetEncoderHandle(), first) << "no restart";
    // The clock now stands at 125 seconds. The first file ended at 60 and the second, with the new
    // limit, would end at 180. Had the old limit stayed, a third file would have started at 120.
    Run(c, 120000);
    const std::vector<std::string> files = StartedFiles();
    ASSERT_EQ(files.size(), 2u) << "the next file takes two minutes";
    EXPECT_EQ(Soxi("-s", files[0]), "2646000") << "the running file kept its minute";
    EXPECT_EQ(c->GetCurrentFile(), files[1]);
}

TEST_F(AircheckConnectionTest, AnEncoderThatDiesAtOnceIsAnErrorAndNotRestarted) {
    KESTROVA_REQUIRE_TOOLS("lame");
    auto c = AddAircheck([](TAircheckEncoderConnection& a) {
        auto settings = Supports<IBassFileEncoderSettings>(a.GetEncoderSettings());
        settings->SetAudioFormat(effMP3);
        settings->SetEncoderOptions("--no-such-lame-option");
    });
    // The state is waited for in real time, without moving the clock, because lame has to start,
    // reject the option and exit first.
    ASSERT_TRUE(WaitUntil([&] { return c->GetState() == ecsError; }, 20000));
    EXPECT_EQ(Log("Aircheck: Encoder process died", lcError).size(), 1u);
    EXPECT_EQ(c->GetEncoderHandle(), 0u);
    // Gives a restart three seconds of clock time to show itself. The counts below must stay as
    // they were: no encoder, one error line and one started file.
    Run(c, 3000);
    EXPECT_EQ(sound::Encode_Count(), 0u) << "no further lame";
    EXPECT_EQ(Log("Aircheck: Encoder process died", lcError).size(), 1u);
    EXPECT_EQ(Log("Encoding into", lcInfo).size(), 1u);
    // Deactivated and activated again: tried once more.
    c->SetActive(false);
    EXPECT_EQ(c->GetState(), ecsDisconnected);
    c->SetActive(true);
    // The log still holds the line of the first attempt, so the second failure shows as a count of
    // 2.
    ASSERT_TRUE(WaitUntil([&] { return Log("Aircheck: Encoder process died", lcError).size() == 2; }, 20000));
    EXPECT_EQ(c->GetState(), ecsError);
}

TEST_F(AircheckConnectionTest, ADirectoryBelowAFileIsAnErrorWithTheEncodersMessage) {
    // A plain file where the directory needs a folder: no folder can be created below it, whatever
    // rights the test runs with.
    const std::string blocker = root + "plain-file";
    std::ofstream(blocker) << "x";
    auto c = AddAircheck([&](TAircheckEncoderConnection& a) {
        Format16(a);
        a.SetDirectory(blocker + "/sub");
    });
    // Checked without waiting: this failure must be known as soon as the connection has been
    // added, unlike an encoder process that dies later.
    EXPECT_EQ(c->GetState(), ecsError);
    // The prefix stops before the time in the file name, so neither the time nor the error text
    // behind it is compared.
    const std::vector<std::string> errors = Log("Error starting encoder for " + blocker + "/sub/Aircheck-", lcError);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(sound::Encode_Count(), 0u);
    EXPECT_TRUE(Log("Encoding into", lcInfo).empty());
}

TEST_F(AircheckConnectionTest, OtherEncoderSettingsStartTheNextFileAtOnce) {
    KESTROVA_REQUIRE_TOOLS("soxi");
    auto c = AddAircheck(Format16);
    Run(c, 1000);
    EXPECT_EQ(Log("Encoding into", lcInfo).size(), 1u) << "settings made before the start restart nothing";
    // Changed while a recording runs, so the format can only take effect in a new file; a WAV file
    // cannot change its sample format halfway.
    Supports<IBassFileEncoderSettings>(c->GetEncoderSettings())->SetAudioFormat(effWAV32);
    Run(c, 1000);
    EXPECT_EQ(Log("Encoding into", lcInfo).size(), 2u);
    EXPECT_EQ(c->GetState(), ecsConnected);
    c->SetActive(false);
    // The current file is the second one, and the encoding sox reports proves that it was started
    // with the new format.
    EXPECT_EQ(Soxi("-e", c->GetCurrentFile()), "Floating Point PCM");
}

TEST_F(AircheckConnectionTest, SettingsAreStoredInTheConnectionsSection) {
    config->WriteString("encoder", "Connection0", "Type", "Aircheck");
    auto c = NewAircheck([](TAircheckEncoderConnection& a) {
        // Every value set here differs from the default checked in the first test or is set
        // explicitly on the encoder settings, so the values read back later have to come from the
        // configuration.
        a.SetDirectory("/srv/air");
        a.SetFilenameFormat("%Y\\%M\\day");
        a.SetSplitDuration(30);
        auto settings = Supports<IBassFileEncoderSettings>(a.GetEncoderSettings());
        settings->SetAudioFormat(effOggVorbis);
        settings->SetBitrate(96);
        settings->SetMode(esmMono);
        settings->SetEncoderOptions("-q 3");
    });
    // Both calls must give the same settings object, otherwise changes made through one reference
    // would be missing in the next.
    EXPECT_EQ(c->GetEncoderSettings().get(), c->GetEncoderSettings().get());
    c->SaveConfig("encoder", "Connection0");
    // The template is stored as it was set, with its backslashes and without any value filled in.
    const std::pair<const char*, const char*> keys[] = {{"Directory", "/srv/air"},   {"FilenameFormat", "%Y\\%M\\day"},
                                                        {"SplitDuration", "30"},    {"Format", "ogg"},
                                                        {"Bitrate", "96"},          {"EncoderOptions", "-q 3"}};
    for (const auto& [key, value] : keys) EXPECT_EQ(config->ReadString("encoder", "Connection0", key, "absent"), value) << key;
    // Only the presence of the key is checked here, not its text; the mode read back by the second
    // connection below proves the value.
    EXPECT_NE(config->ReadString("encoder", "Connection0", "Mode", "absent"), "absent");
    auto read = NewAircheck();
    read->LoadConfig("encoder", "Connection0");
    EXPECT_EQ(read->GetDirectory(), "/srv/air");
    EXPECT_EQ(read->GetFilenameFormat(), "%Y\\%M\\day");
    EXPECT_EQ(read->GetSplitDuration(), 30);
    auto settings = Supports<IBassFileEncoderSettings>(read->GetEncoderSettings());
    EXPECT_EQ(settings->GetAudioFormat(), effOggVorbis);
    EXPECT_EQ(settings->GetBitrate(), 96);
    EXPECT_EQ(settings->GetMode(), esmMono);
    EXPECT_EQ(settings->GetEncoderOptions(), "-q 3");
}

TEST_F(AircheckConnectionTest, ALateEndOfAStoppedEncoderChangesNothing) {
    auto c = AddAircheck(Format16);
    // Remembered because the connection's own handle changes when it stops, while the messages
    // posted below need the old one.
    const sound::HENCODE old = c->GetEncoderHandle();
    Run(c, 500);
    c->SetActive(false);
    // Posts by hand what the encoder's thread sends when an encoder ends, as if that message had
    // been overtaken by the deactivation. Taken at face value, it could start a new file on a
    // stopped connection.
    instance->GetMessageDispatcher()->PostMessage(
        c->GetMessageHandle(),
        NewMessage(TAircheckEncoderConnection::kEncoderEndedMessage, 0, {TVariant(static_cast<uint32_t>(old))}));
    Run(c, 500);
    EXPECT_EQ(c->GetState(), ecsDisconnected);
    EXPECT_EQ(Log("Encoding into", lcInfo).size(), 1u);
    // And an end of another encoder than the current one.
    c->SetActive(true);
    const sound::HENCODE current = c->GetEncoderHandle();
    // The same old handle, now while another encoder runs. The connection has to compare it with
    // its current handle, or it would take the running encoder for ended.
    instance->GetMessageDispatcher()->PostMessage(
        c->GetMessageHandle(),
        NewMessage(TAircheckEncoderConnection::kEncoderEndedMessage, 0, {TVariant(static_cast<uint32_t>(old))}));
    Run(c, 500);
    EXPECT_EQ(c->GetEncoderHandle(), current);
    EXPECT_EQ(c->GetState(), ecsConnected);
}

TEST_F(AircheckConnectionTest, ReleasingARecordingConnectionLeavesAReadableFileAndNoThread) {
    KESTROVA_REQUIRE_TOOLS("soxi");
    // Counted before the connection exists, so that threads which were already there do not
    // disturb the comparison at the end.
    const int pullThreads = AircheckThreadsNamed("EncoderConnecti");
    auto c = AddAircheck(Format16);
    // Kept because the connection can no longer be asked once it is released.
    const std::string path = c->GetCurrentFile();
    Run(c, 1000);
    // All three references have to go: the fixture's, the encoder list's and the local one.
    // SetActive(false) is left out on purpose of this test, so releasing alone must end the
    // recording.
    connections.clear();
    encoder->GetConnections()->Clear();
    c = nullptr;
    // The thread may need a moment to end after the last reference is gone, hence a wait instead
    // of a single look.
    EXPECT_TRUE(WaitUntil([&] { return AircheckThreadsNamed("EncoderConnecti") == pullThreads; }, 10000));
    EXPECT_EQ(sound::Encode_Count(), 0u);
    EXPECT_EQ(Soxi("-c", path), "2");
    // A channel count and a length of about one second show that the file's header was completed
    // although the connection was never stopped explicitly.
    EXPECT_NEAR(std::stod(Soxi("-s", path)), 44100, 882 * 2);
}

TEST_F(AircheckConnectionTest, TheProgramEndingWhileTheConnectionStopsIsClean) {
    KESTROVA_REQUIRE_TOOLS("lame");
    // Which side wins the race between the kill and the stop differs from run to run, so it is
    // tried three times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The process id of lame is not offered by the connection; it is found as the one child
        // that was not there before.
        const std::set<pid_t> before = StreamingTestChildren();
        auto c = AddAircheck([](TAircheckEncoderConnection& a) {
            Supports<IBassFileEncoderSettings>(a.GetEncoderSettings())->SetAudioFormat(effMP3);
        });
        ASSERT_EQ(c->GetState(), ecsConnected);
        Run(c, 1500);
        std::set<pid_t> started;
        for (pid_t pid : StreamingTestChildren())
            if (!before.count(pid)) started.insert(pid);
        // Exactly one is required, as the next line takes the first element to kill.
        ASSERT_EQ(started.size(), 1u);
        // The id is copied into the thread. If the process has already exited and been collected,
        // kill fails and its result is ignored: that is the order in which the stop wins.
        std::thread killer([pid = *started.begin()] { ::kill(pid, SIGKILL); });
        c->SetActive(false);
        killer.join();
        // Lets a late message about the encoder's end arrive. It must not turn the stopped
        // connection into an error or start it again.
        Run(c, 100);
        EXPECT_EQ(c->GetState(), ecsDisconnected);
        EXPECT_EQ(c->GetEncoderHandle(), 0u);
        EXPECT_EQ(sound::Encode_Count(), 0u);
        // Empties the encoder's list and the fixture's vector, so each round starts without a
        // connection of the round before.
        encoder->GetConnections()->Clear();
        connections.clear();
    }
}

} // namespace
} // namespace kestrova::test
