#pragma once
// Helpers of the sound tests: external tools (sox, lame, oggenc, flac, ffmpeg) that make the
// fixtures, a temporary folder, a file-backed IStream that records its reading threads, and
// whole-stream decoding.

#include "core/contracts/stream.h"
#include "core/ref_counted.h"
#include "sound/sound.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

// Runs argv (no shell); the exit code, or -1 when it could not start. stdoutFile receives the
// program's output when given.
int RunTool(const std::vector<std::string>& argv, const std::string& stdoutFile = {});

// A peer process on 127.0.0.1, started with an argument vector and stopped by its process id.
class TPeer {
public:
    TPeer() = default;
    ~TPeer();
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;
    // Starts argv with its output in outputFile and waits up to 10 s for a line containing
    // readyText; false when it does not come.
    bool Start(const std::vector<std::string>& argv, const std::string& outputFile, const std::string& readyText);
    // The number after "port" or "PORT" in the ready line.
    int Port() const { return m_port; }

private:
    int m_pid = -1;
    int m_port = 0;
};

// Skips (fails under CI) when a peer could not be started.
#define KESTROVA_REQUIRE_PEER(started, what)                                                       \
    do {                                                                                           \
        if (!(started)) {                                                                          \
            if (::kestrova::test::UnderCI()) FAIL() << "peer did not start: " << (what);   \
            GTEST_SKIP() << "peer did not start: " << (what);                                      \
        }                                                                                          \
    } while (0)

// An IStream over a file that notes every thread it was read on.
class TTestFileStream final : public TRefCounted, public IStream {
public:
    explicit TTestFileStream(const std::string& path);
    ~TTestFileStream() override;
    void Lock() override {}
    void Unlock() override {}
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t GetSize() override;
    // True when any read ran on a thread marked real-time.
    bool ReadOnRealTimeThread() const { return m_realTimeRead; }
    std::set<std::thread::id> ReadingThreads();
    // From now on Read throws, as a broken stream might.
    void FailReads() { m_failReads = true; }

private:
    FILE* m_file;
    std::mutex m_lock;
    std::set<std::thread::id> m_threads;
    std::atomic<bool> m_realTimeRead{false};
    std::atomic<bool> m_failReads{false};
};

// Reads the whole stream with ChannelGetData in blocks of blockBytes (until -1).
std::vector<uint8_t> DecodeAll(sound::HSTREAM handle, uint32_t blockBytes = 65536);

// The frames `ffmpeg -i file -f s16le -` decodes.
int64_t FfmpegFrameCount(const std::string& file, int channels = 2);

// The fixtures every decoding test uses, made once per test run from one 1.5 s 44100 Hz stereo
// source. Empty Folder() when the tools are missing.
struct TAudioFixtures {
    std::string folder;
    std::string File(const std::string& name) const { return folder + "/" + name; }
};
const TAudioFixtures& AudioFixtures();
#define KESTROVA_REQUIRE_FIXTURES()                                                                \
    KESTROVA_REQUIRE_TOOLS("sox", "lame", "oggenc", "flac", "metaflac", "ffmpeg")

inline constexpr int64_t kSourceFrames = 66150; // 1.5 s at 44100 Hz

} // namespace kestrova::test

namespace kestrova::test {

// A decoding float procedure stream of frames frames whose sample at (frame, channel) is value's.
class TSignalStream {
public:
    using TValue = float (*)(int64_t frame, uint32_t channel, double parameter);
    TSignalStream(uint32_t rate, uint32_t channels, int64_t frames, TValue value, double parameter = 0.0);
    ~TSignalStream();
    TSignalStream(const TSignalStream&) = delete;
    TSignalStream& operator=(const TSignalStream&) = delete;
    sound::HSTREAM Handle() const { return m_handle; }
    // Forgets the handle (freed elsewhere, e.g. by a mixer).
    void Release() { m_handle = 0; }

private:
    static uint32_t Produce(sound::HSTREAM, void* buffer, uint32_t length, void* user);
    uint32_t m_channels;
    int64_t m_frames;
    int64_t m_at = 0;
    TValue m_value;
    double m_parameter;
    sound::HSTREAM m_handle = 0;
};

} // namespace kestrova::test
