#include "core/files/file_manager.h"
#include "core/files/file_manager_stream.h"
#include "core/files/shared_stream.h"
#include "core/ini_file_configuration.h"
#include "peer_process.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;


bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().string());
    return names;
}

// Reads the whole stream in blocks and checks the staircase.
bool ReadsStaircase(IStream& stream, int64_t size) {
    std::vector<char> buffer(65536);
    int64_t offset = 0;
    while (int32_t got = stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) {
        if (!IsStaircase(buffer.data(), offset, got)) return false;
        offset += got;
    }
    return offset == size;
}

class FileManager : public ::testing::Test {
protected:
    void SetUp() override {
        cacheFolder = folder.File("cache");
        fs::create_directory(cacheFolder);
        config->WriteString(ccMain, "FileManagement", "CacheDirectory", cacheFolder);
        instance->SetConfig(config);
    }

    TRef<TFileManager> Manager(bool networkPath = false) {
        return New<TFileManager>(TInstanceRef(instance.get()),
                                 TFileManagerHooks{.isNetworkPath = [networkPath](const std::string&) { return networkPath; }});
    }

    std::string Staircase(const std::string& name, int64_t size) {
        std::string fileName = folder.File(name);
        WriteStaircaseFile(fileName, size);
        return fileName;
    }

    TTempFolder folder;
    std::string cacheFolder;
    TRef<IConfiguration> config = TIniFileConfiguration::Create(folder.Path());
    TRef<TTestInstance> instance = NewTestInstance();
};

TEST_F(FileManager, ReadsItsSettingsWithTheirDefaults) {
    std::filesystem::create_directory(folder.File("empty"));
    instance->SetConfig(TIniFileConfiguration::Create(folder.File("empty")));
    auto defaults = Manager();
    EXPECT_TRUE(defaults->GetEnabled());
    EXPECT_EQ(defaults->GetOptions(), TFileManagementOptions{fmoCacheNetworkFiles});
    EXPECT_EQ(defaults->GetMemoryFileLimit(), 0);
    const char* tmp = std::getenv("TMPDIR");
    EXPECT_EQ(defaults->GetCacheDirectory(), std::string(tmp && *tmp ? tmp : "/tmp") + "/");

    config->WriteString(ccMain, "FileManagement", "Enabled", "off");
    config->WriteString(ccMain, "FileManagement", "CacheNetworkFiles", "off");
    config->WriteString(ccMain, "FileManagement", "LockFiles", "on");
    config->WriteString(ccMain, "FileManagement", "MemoryFileLimit", "512");
    instance->SetConfig(config);
    auto configured = Manager();
    EXPECT_FALSE(configured->GetEnabled());
    EXPECT_EQ(configured->GetOptions(), TFileManagementOptions{fmoLockFiles});
    EXPECT_EQ(configured->GetMemoryFileLimit(), 512);
    EXPECT_EQ(configured->GetCacheDirectory(), cacheFolder + "/");
    configured->SetMemoryFileLimit(7);
    EXPECT_EQ(configured->GetMemoryFileLimit(), 7);
}

TEST_F(FileManager, RequestsWhileTheFirstStreamLivesShareOneOpenFile) {
    std::string song = Staircase("song.mp3", 300000);
    auto manager = Manager();
    TRef<IStream> first = manager->CreateStreamForFile(song);
    TRef<IStream> second = manager->CreateStreamForFile(song);
    EXPECT_EQ(TFileManagerStream::OpenCount(), 1u);
    EXPECT_EQ(DescriptorsOn(song), 1);
    auto* firstView = dynamic_cast<TSharedStream*>(first.get());
    auto* secondView = dynamic_cast<TSharedStream*>(second.get());
    ASSERT_TRUE(firstView && secondView);
    auto* registered = dynamic_cast<TFileManagerStream*>(firstView->Stream().get());
    ASSERT_TRUE(registered);
    EXPECT_TRUE(registered->Source() == secondView->Stream());

    first->Seek(1000, TSeekOrigin::soBeginning);
    char a[16], b[16];
    ASSERT_EQ(first->Read(a, 16), 16);
    ASSERT_EQ(second->Read(b, 16), 16);
    EXPECT_TRUE(IsStaircase(a, 1000, 16));
    EXPECT_TRUE(IsStaircase(b, 0, 16));

    // The entry lives as long as the first request's stream; the second still reads.
    first.Reset();
    EXPECT_EQ(TFileManagerStream::OpenCount(), 0u);
    second->Seek(0, TSeekOrigin::soBeginning);
    EXPECT_TRUE(ReadsStaircase(*second, 300000));
    TRef<IStream> third = manager->CreateStreamForFile(song);
    EXPECT_EQ(DescriptorsOn(song), 2) << "a request after the entry went opens the file anew";
    second.Reset();
    third.Reset();
    EXPECT_EQ(DescriptorsOn(song), 0);
    EXPECT_EQ(TFileManagerStream::OpenCount(), 0u);
}

TEST_F(FileManager, RequestsRacingTheLastReleaseNeverReviveADyingEntry) {
    // A request that finds the entry while its last reference goes must open the file anew;
    // taking over the dying stream would leave the table pointing at freed memory.
    std::string song = Staircase("song.mp3", 4096);
    auto manager = Manager();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                TRef<IStream> stream = manager->CreateStreamForFile(song);
                char bytes[16];
                stream->Seek(i % 4000, TSeekOrigin::soBeginning);
                if (stream->Read(bytes, 16) != 16 || !IsStaircase(bytes, i % 4000, 16)) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(TFileManagerStream::OpenCount(), 0u);
    EXPECT_EQ(DescriptorsOn(song), 0);
}

TEST_F(FileManager, NamesCompareCaseSensitively) {
    std::string song = Staircase("Song.mp3", 1000);
    fs::copy_file(song, folder.File("song.mp3"));
    auto manager = Manager();
    TRef<IStream> upper = manager->CreateStreamForFile(song);
    TRef<IStream> lower = manager->CreateStreamForFile(folder.File("song.mp3"));
    EXPECT_EQ(TFileManagerStream::OpenCount(), 2u);
}

TEST_F(FileManager, FilesUpToTheMemoryLimitAreCopiedToMemory) {
    config->WriteString(ccMain, "FileManagement", "MemoryFileLimit", "1024");
    auto manager = Manager();
    struct TCase {
        int64_t size;
        bool copied;
    };
    for (TCase c : {TCase{1048576, true}, TCase{1048577, false}}) {
        std::string song = Staircase("song" + std::to_string(c.size) + ".wav", c.size);
        TRef<IStream> stream = manager->CreateStreamForFile(song);
        if (c.copied)
            EXPECT_TRUE(WaitUntil([&] { return DescriptorsOn(song) == 0; })) << "no handle stays open after the copy";
        else
            EXPECT_EQ(DescriptorsOn(song), 1) << c.size << " bytes are read directly";
        EXPECT_TRUE(ReadsStaircase(*stream, c.size)) << c.size;
        EXPECT_TRUE(FilesStartingWith(cacheFolder, "Kestrova-").empty());
    }
}

TEST_F(FileManager, NetworkFilesAreCopiedBesideAndTheCopyGoesWithTheStream) {
    constexpr int64_t kSize = 2 * 1024 * 1024 + 3;
    std::string song = Staircase("song.flac", kSize);
    auto manager = Manager(/*networkPath=*/true);
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    TRef<IStream> first = manager->CreateStreamForFile(song);
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            TRef<IStream> mine = manager->CreateStreamForFile(song);
            if (ReadsStaircase(*mine, kSize)) ++good;
        });
    for (auto& r : readers) r.join();
    EXPECT_EQ(good.load(), 4);
    ASSERT_TRUE(WaitUntil([&] { return DescriptorsOn(song) == 0; })) << "the source is let go after the switch";
    auto copies = FilesStartingWith(cacheFolder, "Kestrova-{");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fs::path(copies[0]).extension(), ".flac");
    EXPECT_TRUE(ReadsStaircase(*first, kSize));
    first.Reset();
    EXPECT_TRUE(FilesStartingWith(cacheFolder, "Kestrova-").empty());
}

TEST_F(FileManager, LockFilesKeepsOtherProgramsFromLockingTheSourceForWriting) {
    config->WriteString(ccMain, "FileManagement", "LockFiles", "on");
    std::string song = Staircase("song.ogg", 100000);
    auto otherCanLock = [&] {
        pid_t child = ::fork();
        if (child == 0) {
            int fd = ::open(song.c_str(), O_RDWR);
            _exit(fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    auto manager = Manager(/*networkPath=*/true);
    TRef<IStream> stream = manager->CreateStreamForFile(song);
    EXPECT_FALSE(otherCanLock());
    ASSERT_TRUE(WaitUntil([&] { return FilesStartingWith(cacheFolder, "Kestrova-").size() == 1; }));
    EXPECT_TRUE(ReadsStaircase(*stream, 100000));
    EXPECT_FALSE(otherCanLock());
    stream.Reset();
    EXPECT_TRUE(otherCanLock());
}

TEST_F(FileManager, LocationsItCannotOpenRaise) {
    auto manager = Manager();
    std::string missing = folder.File("missing.mp3");
    struct TCase {
        std::string location, message;
    };
    const TCase cases[] = {
        {"db:12", "Not implemented."},
        {"ram:x", "Cannot access RAM data from here."},
        {"", "No filename given"},
    };
    for (const auto& c : cases) {
        try {
            manager->CreateStreamForFile(c.location);
            ADD_FAILURE() << c.location << " opened";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        manager->CreateStreamForFile(missing);
        ADD_FAILURE() << "a missing file opened";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_EQ(TFileManagerStream::OpenCount(), 0u);
}

} // namespace
} // namespace kestrova::test
