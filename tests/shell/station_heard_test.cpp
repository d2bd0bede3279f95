// The station from the screen, end to end: the built program in playout mode on a private X
// server, a private session bus and the tests' sound server. Its start-up actions fill two
// playlists and run both in automation; the monitors of both sinks are recorded and measured, a
// second copy on the same root hands over to the first, and SIGTERM ends the program cleanly.

#include "core/contracts/action.h"
#include "core/contracts/factory.h"
#include "core/standard_action_list.h"
#include "playout/headless_playout_instance.h"
#include "playout/string_actions.h"
#include "shell_child_process.h"
#include "support/pulse_test_server.h"
#include "support/test_files.h"
#include "support/tone_analysis.h"
#include "support/wait_until.h"
#include "x_window_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/prctl.h>
#include <thread>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;
using TStationClock = std::chrono::steady_clock;

// Frames per second of the tones and of both recordings; the sox command in MakeTone repeats the
// number as text, so the two must change together.
constexpr uint32_t kStationRate = 44100;
constexpr double kStationToneSeconds = 5.0;
// The peak of each tone. A quarter of it, 0.0625, is the threshold above which a tone counts as
// heard.
constexpr double kStationAmplitude = 0.25;
// The order fixes the channel indices: rear-left and rear-right are 2 and 3, the pair that
// playlist 2 plays on.
constexpr const char* kStationSixMap = "front-left,front-right,rear-left,rear-right,front-center,lfe";
constexpr const char* kStationCaption = "Kestrova - (untitled)";

// The program, its standard output and error each into a file, in an environment of its own.
class TStationProgram {
public:
    TStationProgram(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& outFile,
                    const std::string& errFile) {
        std::vector<std::string> variables = environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('=') + 1);
            bool replaced = false;
            for (const std::string& own : environment)
                replaced = replaced || own.compare(0, name.size(), name) == 0;
            if (!replaced)
                variables.push_back(text);
        }
        // Filled only after the string vectors are complete, since their growth could move the
        // text these pointers refer to.
        std::vector<char*> envp, argv;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        for (std::string& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The file is emptied when the program starts, so two programs that run side by side need
        // files of their own.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv[0] must be a path, as posix_spawn does not search PATH. After a failure the process
        // id is unspecified, so it is set back to -1, which the other methods read as no process.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TStationProgram() {
        // Exited has just shown that the child is not reaped, so the id is still its own; the
        // blocking waitpid then leaves no zombie.
        if (m_pid > 0 && !Exited()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TStationProgram(const TStationProgram&) = delete;
    TStationProgram& operator=(const TStationProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Exited() {
        // A program that never started counts as ended, so that waits on it return at once.
        if (m_reaped || m_pid <= 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            // For example, a death by SIGTERM (15) gives 143, which cannot be taken for a clean 0.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status)
                                         : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        return m_reaped;
    }
    bool WaitForExit(int timeoutMs) { return WaitUntil([&] { return Exited(); }, timeoutMs); }
    // The exit status; 128 + the signal's number when a signal ended it.
    int Status() const { return m_status; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// Xvfb on a display it picks itself, ended by its process ID.
class TStationDisplay {
public:
    // A plain pipe without close-on-exec, because Xvfb has to inherit the write end and report its
    // display number through it.
    TStationDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Asks the kernel to end the server should the test process die without running the
            // destructor.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1280x1024x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's write end closed, the read below returns 0 if Xvfb fails to start,
        // instead of blocking for good.
        close(fds[1]);
        std::string number;
        char c;
        // Xvfb writes the number and a line end: "99\n" becomes ":99". If the pipe ends with
        // nothing read, Display stays empty and the test takes that as a failed start.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~TStationDisplay() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waits until the server is really gone, which also reaps it.
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A frame of a recording as a moment of the steady clock: both recordings are pinned to the
// clock by their sizes read one right after the other while both run.
struct TStationTimeBase {
    // The moment at which the recording held that many frames.
    TStationClock::time_point at;
    size_t frames = 0;
    // Example: pinned at 88200 frames, which is 2 s of recording, a tone found at 5 s lies 3 s
    // after the pin and one at 0.5 s lies 1.5 s before it.
    double Seconds(double recordingSeconds) const {
        return std::chrono::duration<double>(at.time_since_epoch()).count() +
               (recordingSeconds - double(frames) / kStationRate);
    }
};

TStationTimeBase PinStationRecording(const std::string& file, uint32_t channels) {
    std::error_code error;
    const auto bytes = fs::file_size(file, error);
    // A frame is one float per channel, 8 bytes in stereo and 24 with six channels, so 352800
    // stereo bytes are 44100 frames or one second. An incomplete last frame is dropped, and a file
    // that cannot be read counts as 0 frames.
    return {TStationClock::now(), error ? 0 : size_t(bytes / (channels * sizeof(float)))};
}

// The folder holds all that a run needs and leaves: tones, root, log, recordings and the program's
// output. As a member of the fixture it outlasts the objects of the test body that use it.
class StationFromTheScreenTest : public ::testing::Test {
protected:
    // The wave file is made in every case, and the other formats are encoded from it. The name
    // carries the whole hertz, tone440.wav for 440, so two tones need different whole frequencies.
    std::string MakeTone(double frequency, const std::string& format) {
        const std::string base = folder.File("tone" + std::to_string(int(frequency)));
        const std::string wav = base + ".wav";
        Run("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " synth " +
            std::to_string(kStationToneSeconds) + " sine " + std::to_string(frequency) + " vol " +
            std::to_string(kStationAmplitude));
        if (format == "wav")
            return wav;
        const std::string file = base + "." + format;
        if (format == "flac")
            Run("flac --silent -f -o " + ShellQuote(file) + " " + ShellQuote(wav));
        else
            Run("lame --quiet -b 192 " + ShellQuote(wav) + " " + ShellQuote(file));
        return file;
    }
    // ASSERT_EQ works only in a function returning void, so the check stands apart from MakeTone,
    // which returns a path.
    static void Run(const std::string& commandLine) {
        ASSERT_EQ(RunTool(commandLine + " 2>&1").exitCode, 0) << commandLine;
    }

    // The root: two playlists, playlist 1's players on the stereo sink, playlist 2's on channels
    // 3/4 of the six-channel sink, the system log into a file, one copy per installation; and
    // the start-up actions, saved by an action list of an instance of this process.
    void MakeRoot(const std::string& command) {
        // The ini sections count playlists from 0 while the commands count from 1: "PLAYLIST 1
        // ADDFILE" fills the playlist of [Playlist0], whose end the log reports as "Playlist 0 ran
        // empty."
        fs::create_directories(Root("config"));
        WriteBytes(Root("config/Kestrova.ini"),
                   "[General]\nPlaylistCount=2\n"
                   "[Playlist0]\nPlayerCount=2\n[Playlist1]\nPlayerCount=2\n"
                   "[Options]\nOnlyOneInstance=on\n"
                   "[SystemLogFile]\nFilename=" +
                       LogFile() + "\n");
        // The device numbers are those of bass.ini below. Both players of a playlist share an
        // output, so successive items are heard on the same sink whichever player takes them.
        WriteBytes(Root("config/devices.ini"), "[Playback]\nPlayer0_0=BASS:1:0\nPlayer0_1=BASS:1:0\n"
                                               "Player1_0=BASS:2:2\nPlayer1_1=BASS:2:2\n");
        WriteBytes(Root("config/bass.ini"),
                   "[Device 1]\nName=kestrova_stereo\n[Device 2]\nName=kestrova_six\n");

        // The helper instance gets a root of its own, so that only the saved action file reaches
        // the root under test.
        fs::create_directories(folder.File("scratch/config"));
        TRef<TKestrovaInstance> scratch = StartHeadlessPlayoutInstance(folder.File("scratch/"));
        {
            // The inner block releases the action and its list before the instance they belong to
            // is ended.
            const TInstanceRef inst(scratch.get());
            TRef<IActionList> actions = scratch->GetFactory()->CreateActionList();
            auto action = New<TExecuteCommandAction>(inst);
            action->SetData(command);
            actions->Add(IBaseList::TItem(action.get()));
            actions->SaveToFile(Root("config/StartupActions.kva"));
        }
        EndHeadlessPlayoutInstance(scratch);
    }

    std::string Root(const std::string& name = "") { return folder.File("root/" + name); }
    std::string LogFile() { return folder.File("system.log"); }
    // Reads the file anew on each call, so a polling wait sees what the program has added since.
    bool LogHolds(const std::string& text) {
        return ReadBytes(LogFile()).find(text) != std::string::npos;
    }

    // The X window ID of the top-level window with that caption, when it is mapped.
    std::string MappedWindow(const std::string& display, const std::string& caption) {
        return MappedXWindow(display, caption);
    }

    // These entries win over this process's own, so the program uses the private display, bus and
    // sound server, and its XDG folders lie in the test folder instead of the user's home.
    std::vector<std::string> Environment(const std::string& display, const std::string& bus) {
        return {"QT_QPA_PLATFORM=xcb",
                "DISPLAY=" + display,
                "DBUS_SESSION_BUS_ADDRESS=" + bus,
                "PULSE_SERVER=" + TPulseTestServer::Instance().Server(),
                "XDG_DATA_HOME=" + folder.File("xdg/data"),
                "XDG_CONFIG_HOME=" + folder.File("xdg/config"),
                "XDG_RUNTIME_DIR=" + folder.File("xdg/runtime")};
    }

    TTempFolder folder;
};

TEST_F(StationFromTheScreenTest, TwoPlaylistsPlayInAutomationAndTheProgramEndsOnSigterm) {
    KESTROVA_REQUIRE_PULSE();
    KESTROVA_REQUIRE_TOOLS("sox", "flac", "lame", "parecord", "Xvfb", "xwininfo", "dbus-daemon",
                           "dbus-monitor");
    // Three frequencies tell the items apart in a recording, and three formats take them through
    // different decoders. Playlist 1 gets 5 s + 5 s of sound, playlist 2 gets 5 s.
    const std::string tone440 = MakeTone(440, "wav");
    const std::string tone1000 = MakeTone(1000, "flac");
    const std::string tone2200 = MakeTone(2200, "mp3");
    // A fatal failure inside a helper only leaves that helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(MakeRoot("PLAYLIST 1 ADDFILE " + tone440 + ";PLAYLIST 1 ADDFILE " +
                                     tone1000 + ";PLAYLIST 2 ADDFILE " + tone2200 +
                                     ";AUTOMATION 1 ON;AUTOMATION 2 ON;AUTOMATION 1 PLAY;"
                                     "AUTOMATION 2 PLAY"));
    fs::create_directories(folder.File("xdg/runtime"));
    // The runtime folder must be open to its owner alone; owner_all sets mode 0700.
    fs::permissions(folder.File("xdg/runtime"), fs::perms::owner_all);

    // Display, bus and recordings are declared before the program, so if an assertion leaves the
    // test early, the program is ended first and does not lose them while running.
    TStationDisplay display;
    ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
    fs::create_directories(folder.File("bus"));
    TPrivateSessionBus bus(folder.File("bus"));
    ASSERT_TRUE(bus.Ready()) << "the private session bus did not start";
    TShellChildProcess monitor({"dbus-monitor", "--address", bus.Address(),
                                "type='method_call',interface='org.kestrova.MainWindow'"},
                               {});
    // The bus takes the client's name away when it turns it into a monitor, so NameLost marks the
    // point from which calls are seen. Without the wait an early Raise could be missed.
    ASSERT_TRUE(monitor.WaitFor("member=NameLost", 10000)) << monitor.Output();

    TMonitorRecording stereo("kestrova_stereo", 2, "front-left,front-right",
                             folder.File("stereo.raw"));
    TMonitorRecording six("kestrova_six", 6, kStationSixMap, folder.File("six.raw"));
    // Both recordings run before the program starts, so neither first onset can be cut off.
    ASSERT_TRUE(stereo.Start());
    ASSERT_TRUE(six.Start());
    // Each recording gets its own pin, so they need not have begun at the same moment to be
    // compared later.
    const TStationTimeBase stereoBase = PinStationRecording(folder.File("stereo.raw"), 2);
    const TStationTimeBase sixBase = PinStationRecording(folder.File("six.raw"), 6);

    const std::vector<std::string> arguments = {KESTROVA_PROGRAM, "-rootfolder", Root(), "-mode",
                                                "playout"};
    const auto environment = Environment(display.Display(), bus.Address());
    TStationProgram program(arguments, environment, folder.File("out.txt"),
                            folder.File("err.txt"));
    ASSERT_GT(program.Pid(), 0);
    // The program's end stops the wait as well; the assertion below then tells a window from an
    // early exit.
    const bool shown = WaitUntil(
        [&] { return !MappedWindow(display.Display(), kStationCaption).empty() || program.Exited(); },
        60000);
    ASSERT_TRUE(shown && !program.Exited())
        << "no mapped window \"" << kStationCaption << "\"; stderr: " << ReadBytes(folder.File("err.txt"));

    // A second copy on the same root asks the first to raise its window and ends.
    {
        // Same arguments, root and bus as the first copy, but other output files, because opening
        // the first copy's again would empty them.
        TStationProgram second(arguments, environment, folder.File("out2.txt"),
                               folder.File("err2.txt"));
        ASSERT_TRUE(second.WaitForExit(30000)) << "the second copy did not end";
        EXPECT_EQ(second.Status(), 0) << ReadBytes(folder.File("err2.txt"));
        EXPECT_TRUE(monitor.WaitFor("member=Raise", 10000)) << monitor.Output();
    }
    // dbus-monitor does not end when its input closes; without the signal its destructor would
    // wait 10 seconds before killing it.
    kill(monitor.Pid(), SIGTERM);
    EXPECT_FALSE(program.Exited()) << "the first copy ended with the second";

    // Both lines are needed: playlist 2 has 5 s of sound and runs empty well before playlist 1
    // with its 10 s. The result is checked only after the recordings are stopped.
    const bool ranEmpty = WaitUntil(
        [&] {
            return (LogHolds("Playlist 0 ran empty.") && LogHolds("Playlist 1 ran empty.")) ||
                   program.Exited();
        },
        60000);
    // The end is reported when the last item's end is mixed: let the rest reach the sinks.
    EXPECT_TRUE(stereo.RecordFor(0.7));
    EXPECT_TRUE(six.RecordFor(0.7));
    const std::vector<float> stereoSamples = stereo.Stop();
    const std::vector<float> sixSamples = six.Stop();
    EXPECT_TRUE(ranEmpty) << "the log: " << ReadBytes(LogFile());

    const auto terminated = TStationClock::now();
    // Besides catching an early end, this makes sure that the id signalled next still belongs to
    // the program.
    ASSERT_FALSE(program.Exited()) << "stderr: " << ReadBytes(folder.File("err.txt"));
    kill(program.Pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(10000)) << "the program did not end within 10 s of SIGTERM";
    std::printf("ended %.2f s after SIGTERM\n",
                std::chrono::duration<double>(TStationClock::now() - terminated).count());
    // The program must handle the signal and leave by itself; being killed by it would give 143.
    EXPECT_EQ(program.Status(), 0);
    // Read after the exit, so that reports written while the program ends are included. "runtime
    // error:" is searched for because such a report need not change the exit status.
    const std::string errors = ReadBytes(folder.File("err.txt"));
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;

    // Heard: on the stereo sink 440 Hz, then 1000 Hz from the end of the first.
    ASSERT_FALSE(stereoSamples.empty());
    // Filled in the order of the loop: index 0 is 440 Hz and index 1 is 1000 Hz, which the checks
    // after it rely on.
    std::vector<TToneSpan> spans;
    for (double frequency : {440.0, 1000.0}) {
        const TToneSpan span = MeasureToneSpan(
            ToneAmplitudes(stereoSamples, 2, kStationRate, 0, frequency), kStationAmplitude / 4);
        SCOPED_TRACE(std::to_string(frequency) + " Hz on kestrova_stereo from " +
                     std::to_string(span.onsetSeconds) + " s to " + std::to_string(span.endSeconds));
        ASSERT_TRUE(span.heard);
        EXPECT_NEAR(span.level, kStationAmplitude, 0.02);
        EXPECT_NEAR(span.Seconds(), kStationToneSeconds, 0.02);
        EXPECT_EQ(span.missingWindows, 0u);
        spans.push_back(span);
    }
    // The distance counts in both directions: with the first tone ending at 6.00 s, an onset at
    // 5.90 s or 6.10 s passes, while 6.20 s is too late.
    EXPECT_LE(std::fabs(spans[1].onsetSeconds - spans[0].endSeconds), 0.15);

    // On channels 3/4 of the six-channel sink 2200 Hz, nothing on the other four.
    ASSERT_FALSE(sixSamples.empty());
    // Keeps the span of the last channel measured, index 3, for the comparison of the onsets.
    TToneSpan span2200;
    for (uint32_t channel : {2u, 3u}) {
        const TToneSpan span = MeasureToneSpan(
            ToneAmplitudes(sixSamples, 6, kStationRate, channel, 2200), kStationAmplitude / 4);
        SCOPED_TRACE("2200 Hz on channel " + std::to_string(channel + 1) + " of kestrova_six");
        ASSERT_TRUE(span.heard);
        EXPECT_NEAR(span.level, kStationAmplitude, 0.02);
        EXPECT_NEAR(span.Seconds(), kStationToneSeconds, 0.02);
        EXPECT_EQ(span.missingWindows, 0u);
        span2200 = span;
    }
    for (uint32_t channel : {0u, 1u, 4u, 5u}) {
        float peak = 0;
        // The samples are interleaved, so channel index 4 is found at 4, 10, 16 and so on.
        for (size_t i = channel; i < sixSamples.size(); i += 6)
            peak = std::max(peak, std::fabs(sixSamples[i]));
        // The limit is 1/250 of a tone's peak and holds for the whole recording, so even a short
        // leak into another channel fails.
        EXPECT_LT(peak, 0.001) << "channel " << channel + 1 << " of kestrova_six";
    }
    // Both playlists started together.
    const double onsetGap =
        sixBase.Seconds(span2200.onsetSeconds) - stereoBase.Seconds(spans[0].onsetSeconds);
    // A positive gap means that the 2200 Hz tone began after the 440 Hz one. Both onsets were
    // moved to the steady clock first, as seconds within two separate recordings cannot be
    // subtracted directly.
    std::printf("440 Hz %.3f s, 1000 Hz %.3f s (%+.3f s after), 2200 Hz %.3f s (%+.3f s from 440)\n",
                spans[0].Seconds(), spans[1].Seconds(), spans[1].onsetSeconds - spans[0].endSeconds,
                span2200.Seconds(), onsetGap);
    // The two PLAY commands run one after the other and the pins are only as exact as the file
    // sizes, so this checks a common start, not a sample-exact one.
    EXPECT_LE(std::fabs(onsetGap), 1.0);
}

} // namespace
} // namespace kestrova::test
