// Decoding speed and seek cost of the sound layer, on 5-minute files made here by sox, lame,
// oggenc and flac, beside a bare FFmpeg decode of the same files. Real-time factors are audio seconds per second of one core; the playout keeps
// two players, five prebuffered sources, PFL and cart pads decoding at once on two cores.
#include "sound/sound.h"
#include "support/bare_ffmpeg_decode.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace kestrova::sound;

constexpr double kSeconds = 300.0;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

const kestrova::bench::TBenchFixtureFolder& Files() {
    static const kestrova::bench::TBenchFixtureFolder files("kestrova-decode-bench", [](const auto& f) {
        const std::string src = f.File("src.wav");
        kestrova::bench::RunBenchTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth",
                                       std::to_string(kSeconds), "pinknoise", "sine", "440", "vol", "0.3"});
        kestrova::bench::RunBenchTool({"lame", "--quiet", "-b", "128", src, f.File("128.mp3")});
        kestrova::bench::RunBenchTool({"lame", "--quiet", "-b", "320", src, f.File("320.mp3")});
        kestrova::bench::RunBenchTool({"lame", "--quiet", "-t", "-V", "2", src, f.File("vbr_notoc.mp3")});
        kestrova::bench::RunBenchTool({"oggenc", "-Q", src, "-o", f.File("a.ogg")});
        kestrova::bench::RunBenchTool({"flac", "-s", "-f", src, "-o", f.File("a.flac")});
    });
    return files;
}

// Decoding a whole file to float, as offline work and the read-ahead do, beside a bare FFmpeg
// decode of the same file to float in the same iteration, one after the other, so that both see
// the same machine load. Process CPU time, so the read-ahead workers count too. "ratioToBare" is
// our CPU time over the bare decode's (goal: at most 1.1).
void DecodeToFloat(benchmark::State& state, const std::string& name) {
    const std::string path = Files().File(name);
    std::vector<uint8_t> block(1 << 16);
    double cpu = 0.0, audio = 0.0, bareCpu = 0.0, bareAudio = 0.0;
    for (auto _ : state) {
        double start = kestrova::bench::ProcessCpuSeconds();
        const HSTREAM h = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
        int64_t bytes = 0;
        for (int32_t n; (n = ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size()))) > 0;) bytes += n;
        audio += ChannelBytes2Seconds(h, static_cast<QWORD>(bytes));
        StreamFree(h);
        cpu += kestrova::bench::ProcessCpuSeconds() - start;

        start = kestrova::bench::ProcessCpuSeconds();
        const auto bare = kestrova::bench::BareFfmpegDecodeFile(path);
        benchmark::DoNotOptimize(bare.peak);
        bareAudio += bare.seconds;
        bareCpu += kestrova::bench::ProcessCpuSeconds() - start;
    }
    state.counters["xRealTimePerCore"] = audio / cpu;
    state.counters["bareXRealTimePerCore"] = bareAudio / bareCpu;
    state.counters["ratioToBare"] = (cpu / audio) / (bareCpu / bareAudio);
}
BENCHMARK_CAPTURE(DecodeToFloat, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(DecodeToFloat, mp3_320, std::string("320.mp3"))->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(DecodeToFloat, ogg_vorbis, std::string("a.ogg"))->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(DecodeToFloat, flac, std::string("a.flac"))->Unit(benchmark::kMillisecond)->Iterations(4);

// Open, seek to 60 s, first 4096 frames: what a player's load costs (budget: 100 ms prebuffer).
void OpenSeekFirstBlock(benchmark::State& state, const std::string& name, uint32_t flags) {
    const std::string path = Files().File(name);
    std::vector<uint8_t> block(4096 * 8);
    for (auto _ : state) {
        const HSTREAM h = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT | flags);
        ChannelSetPosition(h, ChannelSeconds2Bytes(h, 60.0), POS_BYTE);
        benchmark::DoNotOptimize(ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size())));
        StreamFree(h);
    }
    state.counters["msBudget"] = 100;
}
BENCHMARK_CAPTURE(OpenSeekFirstBlock, mp3_128, std::string("128.mp3"), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenSeekFirstBlock, mp3_vbr_notoc, std::string("vbr_notoc.mp3"), 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenSeekFirstBlock, mp3_vbr_notoc_prescan, std::string("vbr_notoc.mp3"), STREAM_PRESCAN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenSeekFirstBlock, flac, std::string("a.flac"), 0u)->Unit(benchmark::kMillisecond);

// A loopback URL: open and the first 4096 frames (python's http.server cannot seek).
void UrlOpenFirstBlock(benchmark::State& state) {
    const std::string log = Files().File("server.log");
    const pid_t server = Spawn({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                Files().Path()},
                               log);
    int port = 0;
    for (int i = 0; i < 100 && port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto at = text.find(" port "); at != std::string::npos) port = std::atoi(text.c_str() + at + 6);
    }
    if (port == 0) {
        state.SkipWithError("http.server did not start");
    } else {
        std::vector<uint8_t> block(4096 * 8);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/128.mp3";
        for (auto _ : state) {
            const HSTREAM h = StreamCreateURL(url, STREAM_DECODE | SAMPLE_FLOAT);
            for (int32_t got = 0; h && got < static_cast<int32_t>(block.size());) {
                const int32_t n = ChannelGetData(h, block.data() + got, static_cast<uint32_t>(block.size()) - got);
                if (n < 0) break;
                got += n;
            }
            StreamFree(h);
        }
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}
BENCHMARK(UrlOpenFirstBlock)->Unit(benchmark::kMillisecond)->Iterations(10);

// Seek accuracy in frames off a decode from the start, VBR MP3 without a table of contents.
void SeekAccuracy(benchmark::State& state, uint32_t flags) {
    const std::string path = Files().File("vbr_notoc.mp3");
    std::vector<float> reference;
    {
        const HSTREAM h = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT);
        std::vector<float> block(1 << 14);
        for (int32_t n; (n = ChannelGetData(h, block.data(), static_cast<uint32_t>(block.size() * 4))) > 0;)
            reference.insert(reference.end(), block.begin(), block.begin() + n / 4);
        StreamFree(h);
    }
    int64_t worst = 0;
    for (auto _ : state) {
        const HSTREAM h = StreamCreateFile(path, STREAM_DECODE | SAMPLE_FLOAT | flags);
        std::vector<float> got(2048 * 2);
        for (double t = 7.3; t < kSeconds - 10; t += 23.7) {
            const int64_t target = static_cast<int64_t>(std::floor(t * 44100));
            ChannelSetPosition(h, static_cast<QWORD>(target) * 8, POS_BYTE);
            ChannelGetData(h, got.data(), static_cast<uint32_t>(got.size() * 4));
            int64_t off = -1;
            for (int64_t d = 0; d <= 44100 && off < 0; ++d)
                for (int64_t candidate : {target + d, target - d})
                    if (candidate >= 0 && static_cast<size_t>(candidate * 2 + 4096) <= reference.size() &&
                        std::memcmp(&reference[candidate * 2], got.data(), 4096 * 4) == 0)
                        off = std::abs(candidate - target);
            worst = std::max(worst, off < 0 ? 44100 : off);
        }
        StreamFree(h);
    }
    state.counters["worstFramesOff"] = static_cast<double>(worst);
}
BENCHMARK_CAPTURE(SeekAccuracy, without_prescan, 0u)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SeekAccuracy, with_prescan, STREAM_PRESCAN)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
