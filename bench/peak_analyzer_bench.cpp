// The waveform overview of a 5-minute file: the peak analyzer's full level-0 overview without a
// cache (from Initialize until "DATA_READY" and a final answer), beside a bare FFmpeg decode of
// the same file to float on one thread, and the cache-hit path that decodes nothing. Files are
// made here by sox, lame and flac as for the decoding benchmark. Goal: the overview costs at
// most 1.1 times the bare decode.
#include "audio/bass_peak_analyzer.h"
#include "core/factory.h"
#include "core/files/file_manager.h"
#include "core/message_queue.h"
#include "core/module_list.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/fake_cueing_module.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

constexpr double kPeakBenchSeconds = 300.0;

void PeakBenchRun(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0]);
}

struct TPeakBenchFiles {
    std::string folder;
    std::string File(const std::string& name) const { return folder + "/" + name; }
    TPeakBenchFiles() {
        folder = (std::filesystem::temp_directory_path() / "kestrova-peak-bench").string();
        std::filesystem::create_directories(folder);
        if (std::filesystem::exists(File("done"))) return;
        const std::string src = File("src.wav");
        PeakBenchRun({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth",
                      std::to_string(kPeakBenchSeconds), "pinknoise", "sine", "440", "vol", "0.3"});
        PeakBenchRun({"lame", "--quiet", "-b", "128", src, File("128.mp3")});
        PeakBenchRun({"flac", "-s", "-f", src, "-o", File("a.flac")});
        std::ofstream(File("done")) << "1";
    }
};

const TPeakBenchFiles& PeakBenchFiles() {
    static TPeakBenchFiles files;
    return files;
}

// Process CPU time, so that the worker's and the decoder's read-ahead threads count too: on a
// loaded machine it compares more steadily than wall time.
double PeakBenchCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The instance an analyzer needs: a factory with the file item, a file manager, and the
// cueing module's cache when asked for.
struct TPeakBenchWorld {
    TRef<test::TTestInstance> instance = MakeRef<test::TTestInstance>();
    std::unique_ptr<TFactory> factory;
    TRef<test::TFakeGraphicalCueingModule> cache;
    explicit TPeakBenchWorld(bool withCache) {
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        TInstanceRef inst(instance.get());
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(inst).get()));
        auto modules = MakeRef<TModuleList>();
        if (withCache) {
            cache = New<test::TFakeGraphicalCueingModule>(inst);
            modules->Add(TRef<IModule>(cache.get()));
        }
        instance->SetModules(TRef<IModuleList>(modules.get()));
    }
    ~TPeakBenchWorld() {
        cache = nullptr;
        instance->ReleaseParts();
        instance->WaitUntilSoleReference(5000);
        instance->SetFactory(nullptr);
    }
    TRef<TFilePlaylistItem> Item(const std::string& path) {
        auto item = New<TFilePlaylistItem>(TInstanceRef(instance.get()));
        item->SetFilename(path);
        item->SetDuration(kPeakBenchSeconds);
        return item;
    }
};

// Waits for "DATA_READY" of the analyzers it observes.
class TPeakBenchReady {
public:
    explicit TPeakBenchReady(const TInstanceRef& instance) : m_queue(instance, nullptr) {
        m_queue.SetOnMessage([this](const TMessageRef& m) {
            if (m->GetMessageType() != kDataReadyMessage) return;
            std::lock_guard guard(m_lock);
            ++m_count;
            m_changed.notify_all();
        });
    }
    TMessageHandle Handle() { return m_queue.Handle(); }
    void WaitFor(int count) {
        std::unique_lock guard(m_lock);
        if (!m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_count >= count; }))
            throw std::runtime_error("no DATA_READY");
    }

private:
    TDefaultMessageQueue m_queue;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

// (a) Initialize, the first request of 4096 values, "DATA_READY", the request again.
void PeakOverview(benchmark::State& state, const std::string& name) {
    TPeakBenchWorld world(false);
    auto item = world.Item(PeakBenchFiles().File(name));
    TSingleArray data(4096);
    // A whisker below 4096 values, so that a decoded length a little over 5 minutes stays level 0.
    const double resolution = 4095 / kPeakBenchSeconds;
    double cpu = 0;
    for (auto _ : state) {
        const double start = PeakBenchCpuSeconds();
        item->SetDuration(kPeakBenchSeconds);
        TPeakBenchReady ready{TInstanceRef(world.instance.get())};
        auto analyzer = New<TBassPeakAnalyzer>(TInstanceRef(world.instance.get()));
        analyzer->AddObserver(ready.Handle());
        analyzer->Initialize(TRef<IPlaylistItem>(item.get()));
        if (analyzer->GetData(0, resolution, data)) state.SkipWithError("answered before decoding");
        ready.WaitFor(1);
        if (!analyzer->GetData(0, resolution, data)) state.SkipWithError("not final after DATA_READY");
        analyzer->RemoveObserver(ready.Handle());
        cpu += PeakBenchCpuSeconds() - start;
    }
    state.counters["processCpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(PeakOverview, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PeakOverview, flac, std::string("a.flac"))->Unit(benchmark::kMillisecond)->UseRealTime();

// (b) The bare decode: libavformat and libavcodec on one thread, converted to float.
void BareDecode(benchmark::State& state, const std::string& name) {
    const std::string path = PeakBenchFiles().File(name);
    double cpu = 0;
    for (auto _ : state) {
        const double start = PeakBenchCpuSeconds();
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("cannot open");
            return;
        }
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodecParameters* parameters = format->streams[index]->codecpar;
        AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(codec, parameters);
        codec->thread_count = 1;
        avcodec_open2(codec, nullptr, nullptr);
        SwrContext* convert = nullptr;
        swr_alloc_set_opts2(&convert, &codec->ch_layout, AV_SAMPLE_FMT_FLT, codec->sample_rate, &codec->ch_layout,
                            codec->sample_fmt, codec->sample_rate, 0, nullptr);
        swr_init(convert);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<float> out;
        float peak = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                out.resize(static_cast<size_t>(frame->nb_samples * frame->ch_layout.nb_channels));
                auto* target = reinterpret_cast<uint8_t*>(out.data());
                const int n = swr_convert(convert, &target, frame->nb_samples,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                for (int i = 0; i < n * frame->ch_layout.nb_channels; ++i) peak = std::max(peak, out[static_cast<size_t>(i)]);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(codec, nullptr);
        drain();
        benchmark::DoNotOptimize(peak);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&convert);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        cpu += PeakBenchCpuSeconds() - start;
    }
    state.counters["processCpuMs"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BareDecode, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BareDecode, flac, std::string("a.flac"))->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) The cache hit: the level-0 block is served while Initialize loads, nothing is decoded.
void PeakCacheHit(benchmark::State& state, const std::string& name) {
    TPeakBenchWorld world(true);
    const std::string path = PeakBenchFiles().File(name);
    TPeakData block;
    block.fill(0.5f);
    world.cache->PutBlock("file://" + path, 0, 0, block);
    auto item = world.Item(path);
    TSingleArray data(4096);
    for (auto _ : state) {
        auto analyzer = New<TBassPeakAnalyzer>(TInstanceRef(world.instance.get()));
        analyzer->Initialize(TRef<IPlaylistItem>(item.get()));
        if (!analyzer->GetData(0, 4095 / kPeakBenchSeconds, data)) state.SkipWithError("not served by the cache");
    }
}
BENCHMARK_CAPTURE(PeakCacheHit, mp3_128, std::string("128.mp3"))->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
