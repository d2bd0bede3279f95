// The encoders of the sound layer: WAV files through the writer, and real programs (a recording
// stand-in written by the test, started from PATH) fed on their standard input.

#include "sound/encode/encode.h"
#include "sound/sound.h"
#include "sound_test_support.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

using namespace kestrova::sound;

// Left and right differ, cover the whole range and cross the 16-bit steps: a ramp over two
// seconds, the right side inverted.
float EncodeRamp(int64_t frame, uint32_t channel, double) {
    // Frame 0 gives -1, frame 44100 gives 0 and frame 88199 just under 1, then the ramp starts
    // over. Many values lie between two 16-bit steps, so rounding matters.
    const float value = static_cast<float>((frame % 88200) - 44100) / 44100.0f;
    return channel == 0 ? value : -value;
}

float EncodeOverRange(int64_t frame, uint32_t channel, double) {
    // Two values beyond full scale, two plain ones, one that rounds up to the limit and one below
    // half a 16-bit step. Six values over two channels repeat after three frames.
    static const float kValues[] = {1.5f, -1.5f, 0.5f, -0.25f, 0.99999f, 0.000007f};
    return kValues[(frame * 2 + channel) % 6];
}

// The stand-in encoder: records its arguments, open descriptors and process id, then, by its
// mode, copies standard input to a file, echoes it to standard output, exits at once or ignores
// its input and waits forever. Run by the system interpreter: a shim on the PATH can take seconds
// to start on a busy machine.
const char* const kEncodeStandIn = R"(#!/usr/bin/python3
import os, sys, time
out = os.environ["KESTROVA_ENCODE_OUT"]
mode = os.environ.get("KESTROVA_ENCODE_MODE", "copy")
with open(os.path.join(out, "args"), "w") as f:
    f.write("\n".join(sys.argv[1:]) + "\n")
fds = []
for fd in range(0, 1024):
    try:
        os.fstat(fd)
        fds.append(str(fd))
    except OSError:
        pass
with open(os.path.join(out, "fds"), "w") as f:
    f.write(" ".join(fds))
with open(os.path.join(out, "pid"), "w") as f:
    f.write(str(os.getpid()))
sys.stderr.write("stand-in started\nlast line\n")
sys.stderr.flush()
if mode == "exit":
    sys.exit(0)
if mode == "hang":
    while True:
        time.sleep(1)
target = sys.stdout.buffer if mode == "echo" else open(os.path.join(out, "stdin.raw"), "wb")
while True:
    block = sys.stdin.buffer.read(65536)
    if not block:
        break
    target.write(block)
    target.flush()
target.close()
)";

class EncodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_TOOL("python3");
        const std::string program = m_folder.File("kestrova-encode-standin");
        WriteBytes(program, kEncodeStandIn);
        ::chmod(program.c_str(), 0755);
        // The script opens its record files here and does not create the folder itself.
        std::filesystem::create_directories(m_folder.File("out"));
        const char* path = std::getenv("PATH");
        // Copied at once, because setenv may invalidate the pointer that getenv gave. A missing
        // PATH becomes an empty string, as a std::string must not be built from null.
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_folder.Path() + ":" + m_oldPath).c_str(), 1);
        ::setenv("KESTROVA_ENCODE_OUT", m_folder.File("out").c_str(), 1);
        SetMode("copy");
    }
    // The environment belongs to the whole process, so the tests that follow would otherwise
    // search a deleted folder first.
    void TearDown() override {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        ::unsetenv("KESTROVA_ENCODE_MODE");
    }

    // The program inherits the environment when it starts, so the mode has to be chosen before
    // Encode_Start.
    static void SetMode(const char* mode) { ::setenv("KESTROVA_ENCODE_MODE", mode, 1); }
    std::string Out(const std::string& name) const { return m_folder.File("out/" + name); }
    // The first argument is a bare name, so that starting it has to go through the PATH search.
    // The extra ones follow it unchanged.
    static TEncodeCommand StandIn(std::vector<std::string> extra = {}) {
        TEncodeCommand command;
        command.arguments = {"kestrova-encode-standin"};
        command.arguments.insert(command.arguments.end(), extra.begin(), extra.end());
        command.text = "kestrova-encode-standin";
        return command;
    }
    int StandInPid() const {
        // The script creates the file before it writes the number, so existing is not enough: stoi
        // would throw on an empty text. A program that does not report in time gives -1.
        if (!WaitUntil([&] { return std::filesystem::exists(Out("pid")) && !ReadBytes(Out("pid")).empty(); }, 10000))
            return -1;
        return std::stoi(ReadBytes(Out("pid")));
    }
    // Reads the channel to its end (-1) in blocks, as a mixdown does.
    static void ReadToEnd(HSTREAM channel) {
        std::vector<uint8_t> block(65536);
        // A read of 0 bytes does not end the loop; a negative result does, whether it is the end
        // or an error.
        while (ChannelGetData(channel, block.data(), static_cast<uint32_t>(block.size())) >= 0) {
        }
    }
    // The 16-bit samples a correct encoder must produce: scaled by 32768, rounded, then clipped.
    // From the values above, 1.5 gives 32767, -1.5 gives -32768, 0.99999 rounds to 32768 and is
    // clipped to 32767, and 0.000007 gives 0.
    static std::vector<int16_t> Expected16(TSignalStream::TValue value, int64_t frames) {
        std::vector<int16_t> out;
        for (int64_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < 2; ++c)
                out.push_back(static_cast<int16_t>(
                    std::clamp(std::nearbyint(value(f, c, 0) * 32768.0f), -32768.0f, 32767.0f)));
        return out;
    }
    static std::vector<int16_t> Shorts(const std::string& bytes) {
        std::vector<int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    TTempFolder m_folder;
    std::string m_oldPath;
};

struct TEncodeNotifyCount {
    // Atomic because the notification may come on another thread than the one that waits for it.
    std::atomic<int> count{0};
    std::atomic<uint32_t> status{0};
    static void Proc(HENCODE, uint32_t status, void* user) {
        auto* self = static_cast<TEncodeNotifyCount*>(user);
        // Stored before the count goes up, so a test that has seen the count can read the matching
        // status.
        self->status = status;
        ++self->count;
    }
};

struct TEncodeOutput {
    // Guards bytes, as the program's output may arrive on another thread while the test is still
    // feeding it.
    std::mutex lock;
    std::string bytes;
    static void Proc(HENCODE, HSTREAM, const void* buffer, uint32_t length, void* user) {
        auto* self = static_cast<TEncodeOutput*>(user);
        std::lock_guard guard(self->lock);
        self->bytes.append(static_cast<const char*>(buffer), length);
    }
    size_t Size() {
        std::lock_guard guard(lock);
        return bytes.size();
    }
};

// WAV files: 16-bit rounded and clipped as the programs get them, float as the channel has them.
TEST_F(EncodeTest, WaveFilesHoldEverySampleInTheirFormat) {
    for (const bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16 bit" : "float");
        const int64_t frames = 100000;
        TSignalStream source(44100, 2, frames, &EncodeOverRange);
        const std::string file = m_folder.File(sixteen ? "a16.wav" : "a32.wav");
        TEncodeCommand command;
        // No arguments are given: for a WAV file the text is the path to write.
        command.text = file;
        const HENCODE encoder =
            Encode_Start(source.Handle(), command, ENCODE_PCM | (sixteen ? ENCODE_FP_16BIT : 0), nullptr, nullptr);
        ASSERT_NE(encoder, 0u) << ErrorGetCode();
        EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_PLAYING);
        ReadToEnd(source.Handle());
        // Must come before the file is opened again, so that the whole recording and its final
        // header are in place.
        ASSERT_TRUE(Encode_Stop(encoder));
        EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_STOPPED);
        // Stopping also ends the handle, so the stopped answer above comes with ERROR_HANDLE.
        EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);

        const HSTREAM decoded = StreamCreateFile(file, STREAM_DECODE | SAMPLE_FLOAT);
        ASSERT_NE(decoded, 0u);
        TChannelInfo info;
        ChannelGetInfo(decoded, info);
        EXPECT_EQ(info.freq, 44100u);
        EXPECT_EQ(info.chans, 2u);
        EXPECT_EQ(info.origres, sixteen ? 16u : 32u);
        const std::vector<uint8_t> bytes = DecodeAll(decoded);
        StreamFree(decoded);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(frames) * 8);
        std::vector<float> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), bytes.size());
        const std::vector<int16_t> expected = Expected16(&EncodeOverRange, frames);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Sample i belongs to frame i / 2 and channel i % 2. The float file must keep 1.5 as
            // it is, while the 16-bit one holds the clipped value.
            const float want = sixteen ? expected[i] / 32768.0f : EncodeOverRange(static_cast<int64_t>(i / 2), i % 2, 0);
            ASSERT_EQ(samples[i], want) << "sample " << i;
        }
    }
}

TEST_F(EncodeTest, WaveLimitCutsTheLastBlockAndNotifiesOnce) {
    // Ten seconds of source against a limit of three, so the limit is what ends the recording and
    // the reads go on well past it.
    TSignalStream source(44100, 2, 441000, &EncodeRamp);
    const std::string file = m_folder.File("limit.wav");
    TEncodeCommand command;
    command.text = file;
    // 3 s of 16-bit stereo: not a multiple of any block the reads deliver.
    const uint64_t limit = 132300ull * 4;
    const HENCODE encoder = Encode_StartLimit(source.Handle(), command, ENCODE_PCM | ENCODE_FP_16BIT, nullptr, nullptr, limit);
    ASSERT_NE(encoder, 0u);
    TEncodeNotifyCount notify;
    // Set before the first read, so the limit cannot be reached while nobody is listening.
    ASSERT_TRUE(Encode_SetNotify(encoder, &TEncodeNotifyCount::Proc, &notify));
    ReadToEnd(source.Handle());
    ASSERT_TRUE(WaitUntil([&] { return notify.count.load() > 0; }, 10000));
    EXPECT_EQ(notify.status.load(), ENCODE_NOTIFY_ENCODER);
    EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_STOPPED);
    // Reaching the limit stops the encoder but keeps its handle, which still has to be stopped by
    // its owner.
    ASSERT_TRUE(Encode_Stop(encoder));
    EXPECT_EQ(notify.count.load(), 1);
    const HSTREAM decoded = StreamCreateFile(file, STREAM_DECODE);
    ASSERT_NE(decoded, 0u);
    // The file is decoded as 16-bit stereo, the format it was written in, so its length in bytes
    // can be compared with the limit directly: 529200.
    EXPECT_EQ(ChannelGetLength(decoded, POS_BYTE), limit);
    StreamFree(decoded);
}

TEST_F(EncodeTest, RefusalsTellTheirReason) {
    TSignalStream source(44100, 2, 1000, &EncodeRamp);
    struct TCase {
        const char* what;
        HSTREAM channel;
        TEncodeCommand command;
        uint32_t flags;
        int32_t error;
    };
    TEncodeCommand wave;
    wave.text = m_folder.File("no/such/folder/x.wav");
    TEncodeCommand missing;
    missing.arguments = {"kestrova-no-such-encoder-program", "-"};
    missing.text = "kestrova-no-such-encoder-program -";
    TEncodeCommand notExecutable;
    WriteBytes(m_folder.File("kestrova-encode-plain"), "not a program");
    notExecutable.arguments = {m_folder.File("kestrova-encode-plain")};
    // Made without STREAM_DECODE. If this handle cannot be created it is 0, and the table then
    // expects the error for an unknown handle instead.
    const HSTREAM played = StreamCreate(44100, 2, SAMPLE_FLOAT, STREAMPROC_DUMMY, nullptr);
    const std::vector<TCase> cases = {
        {"folder that does not exist", source.Handle(), wave, ENCODE_PCM, ERROR_CREATE},
        {"program not on PATH", source.Handle(), missing, ENCODE_NOHEAD, ERROR_FILEOPEN},
        {"file that is no program", source.Handle(), notExecutable, ENCODE_NOHEAD, ERROR_FILEOPEN},
        {"no program at all", source.Handle(), TEncodeCommand{}, ENCODE_NOHEAD, ERROR_ILLPARAM},
        {"unknown channel", 0xFFFFFF0u, StandIn(), ENCODE_NOHEAD, ERROR_HANDLE},
        {"played channel", played, StandIn(), ENCODE_NOHEAD, played == 0 ? ERROR_HANDLE : ERROR_ILLPARAM},
    };
    // A refused start must leave nothing behind, so the count is compared again after the loop.
    const size_t before = Encode_Count();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Encode_Start(c.channel, c.command, c.flags, nullptr, nullptr), 0u);
        EXPECT_EQ(ErrorGetCode(), c.error);
    }
    EXPECT_EQ(Encode_Count(), before);
    // The two rows with a usable program and a bad channel must be refused before the program is
    // started; its process id file would betray it.
    EXPECT_FALSE(std::filesystem::exists(Out("pid"))) << "no stand-in was started";
    if (played != 0) StreamFree(played);
}

// The program gets the arguments as given, only the three standard descriptors, and 16-bit
// samples rounded and clipped; its standard output reaches the procedure.
TEST_F(EncodeTest, ProgramGetsItsArgumentsAndSamplesAndOnlyThreeDescriptors) {
    SetMode("echo");
    const int64_t frames = 30000;
    TSignalStream source(44100, 2, frames, &EncodeOverRange);
    // A space, both kinds of quotes, a command substitution, an empty argument and a dash. Passed
    // through a shell, the text would be split and the touch would create the file that is checked
    // below.
    const std::vector<std::string> extra = {"a b", "it's \"odd\" $(touch " + m_folder.File("pwned") + ")", "", "-"};
    TEncodeOutput output;
    const HENCODE encoder =
        Encode_Start(source.Handle(), StandIn(extra), ENCODE_NOHEAD | ENCODE_FP_16BIT, &TEncodeOutput::Proc, &output);
    ASSERT_NE(encoder, 0u) << ErrorGetCode();
    ReadToEnd(source.Handle());
    // The stop waits for the program, and for what it wrote after its input ended.
    ASSERT_TRUE(Encode_Stop(encoder));
    // The script writes one argument a line, so the empty one shows as a blank line and must not
    // be dropped.
    EXPECT_EQ(ReadBytes(Out("args")), "a b\nit's \"odd\" $(touch " + m_folder.File("pwned") + ")\n\n-\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("pwned")));
    // The script lists its open descriptors before it opens the file for the list, so any further
    // number would be one leaked by this process.
    EXPECT_EQ(ReadBytes(Out("fds")), "0 1 2");
    EXPECT_EQ(Shorts(output.bytes), Expected16(&EncodeOverRange, frames));
}

TEST_F(EncodeTest, FloatSamplesFollowAWaveHeaderUnlessNoHead) {
    const int64_t frames = 5000;
    TSignalStream source(48000, 2, frames, &EncodeRamp);
    // Flags of 0 ask for neither 16 bits nor a bare stream, so the program must get a header
    // followed by the channel's floats.
    const HENCODE encoder = Encode_Start(source.Handle(), StandIn(), 0, nullptr, nullptr);
    ASSERT_NE(encoder, 0u);
    ReadToEnd(source.Handle());
    ASSERT_TRUE(Encode_Stop(encoder));
    const std::string bytes = ReadBytes(Out("stdin.raw"));
    // 44 bytes of header and 5000 frames of 8 bytes: 40044.
    ASSERT_EQ(bytes.size(), 44u + static_cast<size_t>(frames) * 8);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    // The fields sit at fixed offsets in a plain 44-byte WAV header: format at 20, channels at 22,
    // rate at 24 and bits at 34.
    std::memcpy(&format, bytes.data() + 20, 2);
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    std::memcpy(&bits, bytes.data() + 34, 2);
    EXPECT_EQ(format, 3); // float
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    float first[2];
    std::memcpy(first, bytes.data() + 44, 8);
    // The ramp begins with -1 on the left and 1 on the right, so swapped channels or a shifted
    // header would show at once.
    EXPECT_EQ(first[0], EncodeRamp(0, 0, 0));
    EXPECT_EQ(first[1], EncodeRamp(0, 1, 0));
}

TEST_F(EncodeTest, ProgramLimitClosesItsInputAndNotifiesOnce) {
    TSignalStream source(44100, 2, 200000, &EncodeRamp);
    // 493830 bytes, of which the last 2 would be half a frame. The program must receive 493828.
    const uint64_t limit = 123457 * 4 + 2; // cut inside a frame: only whole frames go
    const HENCODE encoder = Encode_StartLimit(source.Handle(), StandIn(), ENCODE_NOHEAD | ENCODE_FP_16BIT, nullptr, nullptr, limit);
    ASSERT_NE(encoder, 0u);
    TEncodeNotifyCount notify;
    Encode_SetNotify(encoder, &TEncodeNotifyCount::Proc, &notify);
    ReadToEnd(source.Handle());
    ASSERT_TRUE(WaitUntil([&] { return notify.count.load() > 0; }, 10000));
    EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_STOPPED);
    ASSERT_TRUE(Encode_Stop(encoder));
    EXPECT_EQ(notify.count.load(), 1);
    // Read after the stop, which waits for the program, so the file is complete.
    EXPECT_EQ(ReadBytes(Out("stdin.raw")).size(), 123457u * 4);
}

// A program that dies while it is fed: the reads go on (no SIGPIPE), the encoder stops and tells
// it once; after the stop no zombie is left.
TEST_F(EncodeTest, AKilledProgramLeavesTheProcessRunning) {
    // Ten minutes of sound, far more than the test is expected to read, so the source does not end
    // before the encoder has noticed the dead program.
    TSignalStream source(44100, 2, 44100 * 600, &EncodeRamp);
    const HENCODE encoder = Encode_Start(source.Handle(), StandIn(), ENCODE_NOHEAD | ENCODE_FP_16BIT, nullptr, nullptr);
    ASSERT_NE(encoder, 0u);
    TEncodeNotifyCount notify;
    Encode_SetNotify(encoder, &TEncodeNotifyCount::Proc, &notify);
    std::vector<uint8_t> block(65536);
    ASSERT_GT(ChannelGetData(source.Handle(), block.data(), 65536), 0);
    const int pid = StandInPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Fed on until the encoder saw the end: the writes meet the closed pipe.
    ASSERT_TRUE(WaitUntil([&] {
        // Keeps feeding inside the wait, as the broken pipe is met by writing. The result is
        // ignored on purpose: the condition is the encoder's state.
        ChannelGetData(source.Handle(), block.data(), 65536);
        return Encode_IsActive(encoder) == ACTIVE_STOPPED;
    }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return notify.count.load() > 0; }, 10000));
    // More data for an encoder that has already stopped must neither raise a signal nor bring a
    // second notification.
    for (int i = 0; i < 20; ++i) ChannelGetData(source.Handle(), block.data(), 65536);
    ASSERT_TRUE(Encode_Stop(encoder));
    EXPECT_EQ(notify.count.load(), 1);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so
    // ESRCH proves that the child has been waited for.
    EXPECT_NE(::kill(pid, 0), 0) << "the child was reaped";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(EncodeTest, StopLeavesNoZombieAndNoNotify) {
    for (const char* mode : {"copy", "exit"}) {
        SCOPED_TRACE(mode);
        SetMode(mode);
        // Left from the previous round, the file would make StandInPid return the id of a program
        // that has already ended.
        std::filesystem::remove(Out("pid"));
        TSignalStream source(44100, 2, 44100, &EncodeRamp);
        const HENCODE encoder = Encode_Start(source.Handle(), StandIn(), ENCODE_NOHEAD | ENCODE_FP_16BIT, nullptr, nullptr);
        ASSERT_NE(encoder, 0u);
        TEncodeNotifyCount notify;
        Encode_SetNotify(encoder, &TEncodeNotifyCount::Proc, &notify);
        const int pid = StandInPid();
        ASSERT_GT(pid, 0);
        if (std::string(mode) == "exit") {
            // Ended by itself: told once, and stopped.
            ASSERT_TRUE(WaitUntil([&] { return notify.count.load() == 1; }, 10000));
            EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_STOPPED);
            // Both lines the script wrote to standard error, without the final line break. The
            // handle must still be valid to ask for them.
            EXPECT_EQ(Encode_GetErrorText(encoder), "stand-in started\nlast line");
        }
        ReadToEnd(source.Handle());
        ASSERT_TRUE(Encode_Stop(encoder));
        EXPECT_NE(::kill(pid, 0), 0);
        EXPECT_EQ(errno, ESRCH);
        // Only the program that ended by itself is announced. In copy mode the end is the caller's
        // own stop, which must not be reported back to it.
        EXPECT_EQ(notify.count.load(), std::string(mode) == "exit" ? 1 : 0);
    }
}

TEST_F(EncodeTest, AutoFreeGoesWithItsChannel) {
    // On the heap so that the test can end the channel in the middle, while it still holds the
    // encoder's handle.
    auto source = std::make_unique<TSignalStream>(44100, 2, 44100, &EncodeRamp);
    const size_t before = Encode_Count();
    const HENCODE encoder =
        Encode_Start(source->Handle(), StandIn(), ENCODE_NOHEAD | ENCODE_FP_16BIT | ENCODE_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(encoder, 0u);
    ReadToEnd(source->Handle());
    // Fetched while the encoder is certain to be there, for the check that the process goes away.
    const int pid = StandInPid();
    ASSERT_GT(pid, 0);
    // Ends the channel without any Encode_Stop. ENCODE_AUTOFREE must take the encoder along, which
    // the count and the dead handle then show.
    source.reset();
    EXPECT_EQ(Encode_Count(), before);
    EXPECT_EQ(Encode_IsActive(encoder), ACTIVE_STOPPED);
    EXPECT_EQ(ErrorGetCode(), ERROR_HANDLE);
    // The program got its end of input and finished its file.
    ASSERT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10000));
    // One second of 16-bit stereo, 176400 bytes: freeing must let the queued data through and not
    // cut the program off.
    EXPECT_EQ(ReadBytes(Out("stdin.raw")).size(), 44100u * 4);
}

// A program that never ends is killed 5 s after its stop, and the log hears of it.
TEST(EncodeKillTest, AProgramThatDoesNotEndIsKilledAfterFiveSeconds) {
    KESTROVA_REQUIRE_TOOL("tail");
    // Guards logged, since the handler may be called from another thread.
    std::mutex lock;
    std::vector<std::string> logged;
    Encode_SetLogHandler([&](const std::string& text) {
        std::lock_guard guard(lock);
        logged.push_back(text);
    });
    TSignalStream source(44100, 2, 44100, &EncodeRamp);
    TEncodeCommand command;
    // Reads nothing and never ends by itself: closing its input does not stop it.
    command.arguments = {"tail", "-f", "/dev/null"};
    command.text = "tail -f /dev/null";
    const HENCODE encoder = Encode_Start(source.Handle(), command, ENCODE_NOHEAD, nullptr, nullptr);
    ASSERT_NE(encoder, 0u);
    const auto start = std::chrono::steady_clock::now();
    // Blocks until the program is gone. It still succeeds, although the program had to be killed.
    ASSERT_TRUE(Encode_Stop(encoder));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The handler refers to local variables of this test and has to be taken out before they go.
    Encode_SetLogHandler(nullptr);
    // A little under 5 s allows for timer differences, while the wide upper bound allows for a
    // busy machine.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 30.0);
    std::lock_guard guard(lock);
    // One message for one kill; a second would mean that it was logged twice.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("killed"), std::string::npos);
}

} // namespace
} // namespace kestrova::test
