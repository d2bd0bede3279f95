/*
 * Runs external programs for the sound tests and supplies the streams those tests read from. Both
 * RunTool and TPeer start their process through Spawn: RunTool waits for the exit code, while
 * TPeer keeps the process until it is destroyed. The first call of AudioFixtures in a process
 * looks for the finished fixture folder and, if there is none, has the tools build it step by
 * step. TTestFileStream notes how it is read, and TSignalStream computes its samples on demand, so
 * its object has to stay alive as long as its handle is in use.
 */
#include "sound_test_support.h"

#include "sound/realtime_thread.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <stdexcept>

// POSIX leaves this declaration to the program. Spawn hands it on so that the child gets the same
// environment.
extern char** environ;

namespace kestrova::test {

namespace {

// Starts argv (no shell) with stdin from /dev/null, stdout to output and stderr to output too
// or to /dev/null; the process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output, bool mergeErrors) {
    // posix_spawnp wants a null-terminated array of non-const pointers. They point into argv's own
    // strings, which outlive the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC matters to TPeer::Start, which searches this file: a ready line left by an earlier
    // run would otherwise match.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so descriptor 1 is already the output file
    // when it is copied to 2.
    if (mergeErrors)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The error comes back as the return value, and pid is then unspecified, so it is set to -1
    // again.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

int RunTool(const std::vector<std::string>& argv, const std::string& stdoutFile) {
    const pid_t pid = Spawn(argv, stdoutFile.empty() ? "/dev/null" : stdoutFile, false);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TPeer::~TPeer() {
    // Only a real process id may reach kill: 0 would signal the whole process group and -1 every
    // process it may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool TPeer::Start(const std::vector<std::string>& argv, const std::string& outputFile, const std::string& readyText) {
    m_pid = Spawn(argv, outputFile, true);
    if (m_pid < 0) return false;
    // 200 rounds of 50 ms make the 10 s limit.
    for (int i = 0; i < 200; ++i) {
        const std::string output = ReadBytes(outputFile);
        const size_t at = output.find(readyText);
        if (at != std::string::npos) {
            // The search starts at the ready text, so earlier output cannot supply the number.
            // Both spellings are five characters with the space: "port 5000" gives 5000. Without
            // either the port is 0.
            size_t word = output.find("port ", at);
            if (word == std::string::npos) word = output.find("PORT ", at);
            m_port = word == std::string::npos ? 0 : std::atoi(output.c_str() + word + 5);
            return true;
        }
        // WNOHANG returns 0 while the peer runs. Its own id means it has exited and been reaped,
        // so the id is dropped before the destructor could signal a process that reuses it.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a timeout m_pid is kept, so the destructor still stops the peer.
    return false;
}

TTestFileStream::TTestFileStream(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
    // A constructor that throws gets no destructor call, so fclose does not meet a null file.
    if (!m_file) throw std::runtime_error("cannot open " + path);
}

TTestFileStream::~TTestFileStream() { std::fclose(m_file); }

int64_t TTestFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    std::lock_guard guard(m_lock);
    fseeko(m_file, offset, whence);
    return ftello(m_file);
}

int32_t TTestFileStream::Read(void* buffer, int32_t count) {
    if (m_failReads) throw std::runtime_error("the medium went away");
    if (sound::IsCurrentThreadRealTime()) m_realTimeRead = true;
    std::lock_guard guard(m_lock);
    m_threads.insert(std::this_thread::get_id());
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

int64_t TTestFileStream::GetSize() {
    // The size is found by moving the shared file position to the end and back. The lock keeps a
    // Read on another thread from starting in between.
    std::lock_guard guard(m_lock);
    const off_t at = ftello(m_file);
    fseeko(m_file, 0, SEEK_END);
    const off_t size = ftello(m_file);
    fseeko(m_file, at, SEEK_SET);
    return size;
}

std::set<std::thread::id> TTestFileStream::ReadingThreads() {
    // Returns a copy made under the lock, so the caller can walk through it while reads go on.
    std::lock_guard guard(m_lock);
    return m_threads;
}

std::vector<uint8_t> DecodeAll(sound::HSTREAM handle, uint32_t blockBytes) {
    std::vector<uint8_t> all, block(blockBytes);
    while (true) {
        const int32_t n = sound::ChannelGetData(handle, block.data(), blockBytes);
        // Only a negative count ends the loop. A short block adds just its n bytes, and 0 adds
        // nothing and asks again.
        if (n < 0) break;
        all.insert(all.end(), block.begin(), block.begin() + n);
    }
    return all;
}

int64_t FfmpegFrameCount(const std::string& file, int channels) {
    TTempFolder folder;
    const std::string raw = folder.File("out.raw");
    if (RunTool({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", raw}) != 0) return -1;
    // A 16-bit sample takes 2 bytes, so 264600 bytes of stereo are 66150 frames. Nothing tells
    // ffmpeg to remix, so channels must match the file.
    return static_cast<int64_t>(std::filesystem::file_size(raw)) / (2 * channels);
}

namespace {

// Bump when the fixture list changes, so that a build folder made before gets the new files.
constexpr const char* kFixtureVersion = "v3";

// Makes the fixtures in folder (new and empty).
void MakeFixtures(const std::string& folder) {
        const auto f = [&](const char* name) { return folder + "/" + name; };
        const std::string src = f("src.wav");
        // The steps run in order, and src.wav comes first because most of the others encode it.
        // The lame option -t leaves out the info tag.
        const std::vector<std::vector<std::string>> steps{
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", "1.5", "sine", "440", "sine", "660",
             "vol", "0.5"},
            {"sox", src, "-e", "floating-point", "-b", "32", f("float.wav")},
            {"sox", src, f("a.aiff")},
            {"flac", "-s", "-f", src, "-o", f("a.flac")},
            {"oggenc", "-Q", src, "-o", f("a.ogg")},
            {"lame", "--quiet", "-b", "128", src, f("cbr.mp3")},
            {"lame", "--quiet", "-V", "2", src, f("vbr.mp3")},
            {"lame", "--quiet", "-t", "-b", "128", src, f("notag.mp3")},
            {"lame", "--quiet", "-t", "-V", "2", src, f("vbr_notoc.mp3")},
            // Without perceptual noise substitution: its noise comes from a generator whose state
            // depends on everything decoded before, so no seek could reproduce it.
            {"ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "aac", "-aac_pns", "0", f("a.m4a")},
            {"ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "mp2", f("a.mp2")},
            {"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", f("mono48.wav"), "synth", "1.5", "sine", "1000",
             "vol", "0.5"},
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", f("full.wav"), "synth", "0.1", "square", "100",
             "norm", "0"},
        };
        for (const auto& step : steps)
            if (RunTool(step) != 0) throw std::runtime_error("fixture step failed: " + step[0] + " " + step.back());
        // An MPEG frame header starts with a 0xFF byte, and this text has none, so only the file
        // name suggests audio.
        WriteBytes(f("text.mp3"), std::string(20000, 'x') + "This is not audio at all.\n");
}

// Every test runs in a process of its own: the first to get here makes the fixtures in a
// private folder and renames it into place; the others find it there.
std::string FixtureFolder() {
    namespace fs = std::filesystem;
    const fs::path final = fs::path(KESTROVA_FIXTURE_DIR) / kFixtureVersion;
    if (fs::exists(final)) return final.string();
    fs::create_directories(final.parent_path());
    // Made beside the final folder, so that the rename stays within one file system. mkdtemp
    // writes the real name into pattern itself.
    std::string pattern = (final.parent_path() / "making-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    MakeFixtures(pattern);
    std::error_code error;
    // The folder gets its final name only when complete. Renaming onto a folder that has files in
    // it fails, so a finished set is not replaced.
    fs::rename(pattern, final, error);
    if (error) fs::remove_all(pattern); // another process was quicker
    return final.string();
}

} // namespace

const TAudioFixtures& AudioFixtures() {
    // Initialised once per process, even with several threads. If making the fixtures throws, the
    // next call tries again.
    static const TAudioFixtures fixtures{FixtureFolder()};
    return fixtures;
}

} // namespace kestrova::test

namespace kestrova::test {

TSignalStream::TSignalStream(uint32_t rate, uint32_t channels, int64_t frames, TValue value, double parameter)
    : m_channels(channels), m_frames(frames), m_value(value), m_parameter(parameter) {
    // Produce gets this pointer and reads the members, which is why they are set before the stream
    // is created and why the class cannot be copied.
    m_handle = sound::StreamCreate(rate, channels, sound::STREAM_DECODE | sound::SAMPLE_FLOAT, &Produce, this);
}

TSignalStream::~TSignalStream() {
    // After Release the handle is 0, so a stream freed elsewhere is not freed twice.
    if (m_handle) sound::StreamFree(m_handle);
}

uint32_t TSignalStream::Produce(sound::HSTREAM, void* buffer, uint32_t length, void* user) {
    auto* self = static_cast<TSignalStream*>(user);
    auto* out = static_cast<float*>(buffer);
    // Whole frames only, and no more than are left. With 3000 stereo frames and 8192-byte
    // requests, two calls give 1024 frames each and the third gives 952, or 7616 bytes.
    const int64_t count = std::min<int64_t>(length / (4 * self->m_channels), self->m_frames - self->m_at);
    for (int64_t f = 0; f < count; ++f)
        for (uint32_t c = 0; c < self->m_channels; ++c)
            out[f * self->m_channels + c] = self->m_value(self->m_at + f, c, self->m_parameter);
    self->m_at += count;
    const auto bytes = static_cast<uint32_t>(count * 4 * self->m_channels);
    // The end flag goes out together with the last frames, not in an extra empty call.
    return self->m_at >= self->m_frames ? bytes | sound::STREAMPROC_END : bytes;
}

} // namespace kestrova::test
