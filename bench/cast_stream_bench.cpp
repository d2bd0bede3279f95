// What one cast stream costs: a file of music-like material (two tones and pink noise, made by
// sox) decoded in real time, 20 ms a slice as a connection's pull thread takes it, encoded by lame
// to MP3 128 kbps and sent to a private Icecast server (tests/peers/icecast_server.sh) with one
// curl listener, for 60 s after a 5 s warm-up. Counted: our process's CPU time over the 60 s plus
// lame's (its whole run, read with RUSAGE_CHILDREN once it ended), in ms per stream-second. The
// floor is lame alone on the same 60 s of raw PCM. Goal: one stream within 15 ms of CPU per
// stream-second (1.5 % of a core). Needs sox, lame, curl and icecast2; skips without them.
#include "sound/encode/cast.h"
#include "sound/encode/encode.h"
#include "sound/sound.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR must name tests/peers"
#endif

extern "C" char** environ;

namespace {

using namespace kestrova::sound;

constexpr int kCastBenchWarmUpSeconds = 5;
constexpr int kCastBenchSeconds = 60;

double CastBenchChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double CastBenchProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs a program (no shell) with its standard input from a file and output to /dev/null; its
// process ID, or -1.
pid_t CastBenchSpawn(const std::vector<std::string>& words, const std::string& input = "/dev/null",
                     const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> variables = extraEnvironment;
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);
    std::vector<char*> argv, envp;
    std::vector<std::string> copy = words;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

int CastBenchWait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CastBenchPassword() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 20; ++i) password += kLetters[random() % (sizeof kLetters - 1)];
    return password;
}

void CastStream(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / ("kestrova_cast_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = dir + "/music.wav", raw = dir + "/music.raw";
    const std::string seconds = std::to_string(kCastBenchSeconds + kCastBenchWarmUpSeconds + 5);
    const std::string mix = "sox -m \"|sox -n -r 44100 -c 2 -b 16 -p synth " + seconds + " sine 220 sine 331\" \"|sox -n -r 44100 -c 2 -b 16 -p synth " +
                            seconds + " pinknoise vol 0.1\" -b 16 '" + wav + "' 2>/dev/null";
    if (std::system(mix.c_str()) != 0 ||
        std::system(("sox '" + wav + "' -t raw -e signed -b 16 '" + raw + "' trim 0 " + std::to_string(kCastBenchSeconds) +
                     " 2>/dev/null").c_str()) != 0) {
        state.SkipWithError("sox could not make the material");
        return;
    }
    // The floor: lame alone on 60 s of the raw PCM.
    const double floorBefore = CastBenchChildrenSeconds();
    const pid_t bare = CastBenchSpawn({"lame", "-r", "-s", "44100", "-b", "128", "-m", "j", "-", "/dev/null"}, raw);
    if (bare < 0 || CastBenchWait(bare) != 0) {
        state.SkipWithError("lame is missing");
        return;
    }
    const double floorMs = (CastBenchChildrenSeconds() - floorBefore) * 1000.0 / kCastBenchSeconds;

    // The server, ended when our end of the pipe closes.
    const std::string password = CastBenchPassword();
    int watch[2];
    if (pipe(watch) != 0) return;
    const std::string serverDir = dir + "/icecast";
    const std::string startLog = dir + "/start.log";
    // The passwords go in the script's environment, made before the fork.
    std::vector<std::string> variables = {"ICECAST_SOURCE_PASSWORD=" + password, "ICECAST_ADMIN_PASSWORD=" + password};
    for (char** e = environ; *e; ++e) variables.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {"bash", KESTROVA_PEERS_DIR "/icecast_server.sh", "start", serverDir, "--watch"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t starter = fork();
    if (starter == 0) {
        const int out = open(startLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        dup2(watch[0], 0);
        close(watch[1]);
        execve("/bin/bash", argv.data(), envp.data());
        _exit(127);
    }
    close(watch[0]);
    int pidOfServer = 0, port = 0;
    if (CastBenchWait(starter) != 0 || !(std::ifstream(startLog) >> pidOfServer >> port)) {
        close(watch[1]);
        state.SkipWithError("icecast2 did not start (scripts/install-deps.sh installs it)");
        return;
    }

    for (auto _ : state) {
        const HSTREAM source = StreamCreateFile(wav, STREAM_DECODE | SAMPLE_FLOAT);
        const double childrenBefore = CastBenchChildrenSeconds();
        TEncodeCommand lame{{"lame", "-m", "s", "-r", "-s", "44100", "-b", "128", "-"}, "lame -m s -r -s 44100 -b 128  -"};
        const HENCODE encoder = Encode_Start(source, lame, ENCODE_NOHEAD | ENCODE_FP_16BIT, nullptr, nullptr);
        if (encoder == 0 || !Encode_CastInit(encoder, "127.0.0.1:" + std::to_string(port) + "/bench", password,
                                             "audio/mpeg", "Bench", "", "", "", "", 128, true)) {
            state.SkipWithError("the cast did not start");
            break;
        }
        const pid_t listener =
            CastBenchSpawn({"curl", "-s", "-o", "/dev/null", "http://127.0.0.1:" + std::to_string(port) + "/bench"});
        // The pull thread's pace: one 20 ms slice every 20 ms of the machine's time.
        std::vector<float> slice(882 * 2);
        const auto start = std::chrono::steady_clock::now();
        double cpuFrom = 0;
        for (int n = 0; n < (kCastBenchSeconds + kCastBenchWarmUpSeconds) * 50; ++n) {
            if (n == kCastBenchWarmUpSeconds * 50) cpuFrom = CastBenchProcessSeconds();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * n));
            ChannelGetData(source, slice.data(), static_cast<uint32_t>(slice.size() * 4));
        }
        const double ownMs = (CastBenchProcessSeconds() - cpuFrom) * 1000.0 / kCastBenchSeconds;
        const bool kept = Encode_IsActive(encoder) == ACTIVE_PLAYING;
        Encode_Stop(encoder);
        // lame's whole run, start-up and warm-up included, spread over the measured seconds.
        const double lameMs = (CastBenchChildrenSeconds() - childrenBefore) * 1000.0 /
                              (kCastBenchSeconds + kCastBenchWarmUpSeconds);
        kill(listener, SIGTERM);
        CastBenchWait(listener);
        StreamFree(source);
        if (!kept) state.SkipWithError("the server dropped the stream");
        state.counters["stream_ms_per_s"] = ownMs + lameMs;
        state.counters["own_ms_per_s"] = ownMs;
        state.counters["lame_ms_per_s"] = lameMs;
        state.counters["floor_lame_ms_per_s"] = floorMs;
        state.counters["ratio_to_floor"] = floorMs > 0 ? (ownMs + lameMs) / floorMs : 0;
    }
    close(watch[1]);
    std::error_code ignored;
    std::filesystem::remove(wav, ignored);
    std::filesystem::remove(raw, ignored);
}

BENCHMARK(CastStream)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
