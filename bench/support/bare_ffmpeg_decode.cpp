/*
 * Decodes an audio file straight through the FFmpeg libraries and provides the process clock, tool
 * runner and fixture folder that benchmarks need around it. A decode passes each packet of the
 * best audio stream to the codec, converts the resulting frames to interleaved float and keeps
 * only their peak and count. Every FFmpeg object is held by a smart pointer, so an exception on
 * the way releases what was already opened. A fixture folder calls its maker only while its mark
 * is absent, and the maker can use the tool runner, whose exceptions keep the mark from being
 * written.
 */
#include "support/bare_ffmpeg_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

// POSIX leaves this declaration to the program; RunBenchTool passes it on so that tools inherit
// the environment.
extern char** environ;

namespace kestrova::bench {

namespace {
struct TBareFormatCloser {
    // The FFmpeg free functions take the address of a pointer and set it to null. The by-value
    // parameter supplies such a variable, here and in the deleters below.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TBareCodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TBareSwrFreer {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct TBarePacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TBareFrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
} // namespace

TBareDecodeResult BareFfmpegDecodeFile(const std::string& path) {
    AVFormatContext* rawFormat = nullptr;
    if (avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    // Ownership starts only here: avformat_open_input frees the context itself when it fails.
    std::unique_ptr<AVFormatContext, TBareFormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) throw std::runtime_error("no stream info: " + path);
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) throw std::runtime_error("no audio stream: " + path);
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    std::unique_ptr<AVCodecContext, TBareCodecFreer> codec(
        avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    avcodec_parameters_to_context(codec.get(), parameters);
    // Keeps the decoding on the calling thread. The thread count and the copied stream parameters
    // must be in place before avcodec_open2.
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), nullptr, nullptr) < 0) throw std::runtime_error("no decoder: " + path);
    SwrContext* rawConvert = nullptr;
    // Layout and rate are the same on both sides; only the sample format changes. An output buffer
    // of the frame's own length is therefore enough.
    swr_alloc_set_opts2(&rawConvert, &codec->ch_layout, AV_SAMPLE_FMT_FLT, codec->sample_rate, &codec->ch_layout,
                        codec->sample_fmt, codec->sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, TBareSwrFreer> convert(rawConvert);
    swr_init(convert.get());
    std::unique_ptr<AVPacket, TBarePacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, TBareFrameFreer> frame(av_frame_alloc());
    std::vector<float> out;
    TBareDecodeResult result;
    int64_t frames = 0;
    auto drain = [&] {
        // Any negative result ends the loop, whether the decoder wants more input or has reached
        // its end.
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            const int channels = frame->ch_layout.nb_channels;
            out.resize(static_cast<size_t>(frame->nb_samples * channels));
            // Interleaved output has a single plane, so one pointer does for any number of
            // channels. A stereo frame of 1,152 samples fills 2,304 floats.
            auto* target = reinterpret_cast<uint8_t*>(out.data());
            const int n = swr_convert(convert.get(), &target, frame->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            for (int i = 0; i < n * channels; ++i) result.peak = std::max(result.peak, out[static_cast<size_t>(i)]);
            frames += std::max(n, 0);
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0) drain();
        // Runs for packets of other streams too, since av_read_frame hands over a new reference
        // each time.
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input is over, so it gives out the frames it still
    // holds; without it they would be missing from the count.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    // Frames count once for all channels: 2,646,000 frames at 44,100 Hz are 60 seconds, mono or
    // stereo.
    result.seconds = static_cast<double>(frames) / codec->sample_rate;
    return result;
}

void RunBenchTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call, and the list must end in null. argv
    // needs at least the tool's name, as its first element is read unconditionally.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so descriptor 1 already points to /dev/null when 2 is
    // made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid runs only if the spawn succeeded. A tool ended by a signal counts as failed, because
    // WIFEXITED is then false.
    if (!spawned || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0]);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TBenchFixtureFolder::TBenchFixtureFolder(const std::string& name,
                                         const std::function<void(const TBenchFixtureFolder&)>& make)
    : m_folder((std::filesystem::temp_directory_path() / name).string()) {
    std::filesystem::create_directories(m_folder);
    // The mark is written after make returns. If make throws, the next run calls it again on a
    // folder that may hold some files already.
    if (std::filesystem::exists(File("done"))) return;
    make(*this);
    std::ofstream(File("done")) << "1";
}

} // namespace kestrova::bench
