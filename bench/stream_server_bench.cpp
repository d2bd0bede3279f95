// What the built-in stream server costs: a 128 kbps MP3 byte stream (made by lame from a sox
// tone at start-up) written into the server from memory at real-time rate, 20 ms at a time, and
// fanned out to 100 listeners that one epoll thread of the benchmark reads over loopback, for
// 20 s after a 2 s warm-up. Counted: the process's CPU time less the feeder's and the reader's
// own threads, in ms per stream-second, in total and per listener. Beside it: lame's CPU for
// encoding the same stream (its whole run, RUSAGE_CHILDREN), and the anchor of an Icecast server
// at 9.3 % of a core for 1,000 listeners (0.093 ms per listener-second). Needs sox and lame.
#include "sound/internal/stream_server_output.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kestrova::sound;

constexpr int kServerBenchListeners = 100;
constexpr int kServerBenchWarmUpSeconds = 2;
constexpr int kServerBenchSeconds = 20;
constexpr int kServerBenchBytesPerSecond = 128000 / 8;

double ServerBenchCpu(clockid_t iClock) {
    timespec now{};
    clock_gettime(iClock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ServerBenchChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Connects a listener and sends its request; -1 on failure.
int ServerBenchConnect(uint32_t iPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(iPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

void BM_StreamServerFanOut(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kestrova-stream-server-bench";
    std::filesystem::create_directories(folder);
    const std::string raw = (folder / "tone.raw").string(), mp3 = (folder / "tone.mp3").string();
    const int seconds = kServerBenchWarmUpSeconds + kServerBenchSeconds + 1;
    if (std::system(("sox -n -r 44100 -c 2 -b 16 -e signed -t raw '" + raw + "' synth " + std::to_string(seconds) +
                     " sine 440 sine 1000 2>/dev/null")
                        .c_str()) != 0) {
        state.SkipWithError("sox is needed");
        return;
    }
    const double lameBefore = ServerBenchChildrenSeconds();
    if (std::system(("lame --quiet -r -s 44.1 --bitwidth 16 -b 128 '" + raw + "' '" + mp3 + "'").c_str()) != 0) {
        state.SkipWithError("lame is needed");
        return;
    }
    const double lameMsPerSecond = (ServerBenchChildrenSeconds() - lameBefore) * 1000.0 / seconds;
    std::ifstream in(mp3, std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (auto _ : state) {
        uint32_t port = 0;
        int32_t error = 0;
        std::string reason;
        auto server = internal::StartStreamServer("127.0.0.1", 0, 40000, 4000, "audio/mpeg", port, error, reason);
        if (!server) {
            state.SkipWithError(("no server: " + reason).c_str());
            return;
        }
        std::atomic<bool> stop{false};
        std::atomic<double> readerCpu{0}, feederCpu{0};
        std::atomic<int64_t> received{0};
        const int poller = epoll_create1(EPOLL_CLOEXEC);
        std::vector<int> sockets;
        for (int i = 0; i < kServerBenchListeners; ++i) {
            const int fd = ServerBenchConnect(port);
            if (fd < 0) continue;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
            sockets.push_back(fd);
        }
        std::thread reader([&] {
            std::vector<epoll_event> events(kServerBenchListeners);
            std::vector<char> buffer(65536);
            while (!stop.load()) {
                const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
                for (int i = 0; i < ready; ++i) {
                    const ssize_t n = ::recv(events[static_cast<size_t>(i)].data.fd, buffer.data(), buffer.size(), 0);
                    if (n > 0) received += n;
                }
            }
            readerCpu = ServerBenchCpu(CLOCK_THREAD_CPUTIME_ID);
        });
        double processStart = 0, feederStart = 0;
        std::thread feeder([&] {
            const size_t slice = kServerBenchBytesPerSecond / 50;
            auto due = std::chrono::steady_clock::now();
            size_t at = 0;
            for (int n = 0; n < (kServerBenchWarmUpSeconds + kServerBenchSeconds) * 50 && at < stream.size(); ++n) {
                if (n == kServerBenchWarmUpSeconds * 50) {
                    processStart = ServerBenchCpu(CLOCK_PROCESS_CPUTIME_ID);
                    feederStart = ServerBenchCpu(CLOCK_THREAD_CPUTIME_ID);
                }
                const size_t take = std::min(slice, stream.size() - at);
                server->Write(reinterpret_cast<const uint8_t*>(stream.data() + at), take);
                at += take;
                due += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(due);
            }
            feederCpu = ServerBenchCpu(CLOCK_THREAD_CPUTIME_ID) - feederStart;
        });
        feeder.join();
        const double processEnd = ServerBenchCpu(CLOCK_PROCESS_CPUTIME_ID);
        stop = true;
        reader.join();
        // The reader's CPU is only known at its end: take its share of the measured time.
        const double readerShare = readerCpu.load() * kServerBenchSeconds / (kServerBenchWarmUpSeconds + kServerBenchSeconds);
        const double serverMsPerSecond =
            (processEnd - processStart - feederCpu.load() - readerShare) * 1000.0 / kServerBenchSeconds;
        const int listeners = internal::StreamServerListeners(server);
        state.counters["listeners"] = listeners;
        state.counters["server_ms_per_s"] = serverMsPerSecond;
        state.counters["server_ms_per_listener_s"] = serverMsPerSecond / std::max(1, listeners);
        state.counters["lame_ms_per_s"] = lameMsPerSecond;
        state.counters["icecast_anchor_ms_per_listener_s"] = 0.093;
        state.counters["received_MB"] = static_cast<double>(received.load()) / 1e6;
        for (int fd : sockets) ::close(fd);
        ::close(poller);
        server.reset();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StreamServerFanOut)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
