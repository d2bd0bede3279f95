// Sequential 64 KiB reads of a 200 MiB file through the file manager (shared stream over the
// file-manager stream over the cached stream, no copy) against plain pread of the same file,
// by one reader and by four readers of one name. The decoder reads every file this way.

#include "core/files/file_manager.h"
#include "core/ini_file_configuration.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace kestrova;

namespace {

constexpr int64_t kFileSize = int64_t{200} << 20;
constexpr int32_t kBlock = 64 * 1024;

// The file, the settings folder and the file manager, made once for all runs.
struct TBenchFiles {
    TBenchFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        fileName = folder + "/long.wav";
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
        int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(block.size()))
            if (::write(fd, block.data(), block.size()) < 0) std::abort();
        ::close(fd);
        instance = test::NewTestInstance();
        instance->SetConfig(TIniFileConfiguration::Create(folder));
        manager = New<TFileManager>(TInstanceRef(instance.get()),
                                    TFileManagerHooks{.isNetworkPath = [](const std::string&) { return false; }});
    }
    ~TBenchFiles() {
        manager.Reset();
        instance.Reset();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string folder, fileName;
    TRef<test::TTestInstance> instance;
    TRef<TFileManager> manager;
};

TBenchFiles& Files() {
    static TBenchFiles files;
    return files;
}

void BM_FileManagerRead(benchmark::State& state) {
    TBenchFiles& files = Files();
    std::vector<char> buffer(kBlock);
    for (auto _ : state) {
        TRef<IStream> stream = files.manager->CreateStreamForFile(files.fileName);
        int64_t total = 0;
        while (int32_t got = stream->Read(buffer.data(), kBlock)) total += got;
        if (total != kFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_PlainPread(benchmark::State& state) {
    TBenchFiles& files = Files();
    std::vector<char> buffer(kBlock);
    for (auto _ : state) {
        int fd = ::open(files.fileName.c_str(), O_RDONLY);
        int64_t total = 0;
        while (ssize_t got = ::pread(fd, buffer.data(), kBlock, total)) {
            if (got < 0) break;
            total += got;
        }
        ::close(fd);
        if (total != kFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

} // namespace

BENCHMARK(BM_FileManagerRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(4);

BENCHMARK_MAIN();
