/*
 * Checks a file stream that reads from its source while a background thread copies it, and then
 * switches to the copy. The stream's target factory wraps the copy target in a gate, so a test
 * decides when the copy may go on and whether it fails. The file holds a pattern that depends on
 * the position, so bytes from a wrong offset show up. Other tests look at the lock on the source,
 * which is probed from another process, and at the removal of the copy.
 */
#include "core/files/cached_file_stream.h"
#include "peer_process.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// A copy target that holds the copy thread at its first write until the test opens the gate,
// and can be told to fail instead.
class TGatedTarget final : public TByteStream {
public:
    // Shared by the test and the copy thread. Both flags are set under the lock before the
    // wake-up, so a writer that passes the gate also sees whether it has to fail.
    struct TGate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        bool fail = false;
        void Open(bool failing = false) {
            {
                std::lock_guard guard(lock);
                open = true;
                fail = failing;
            }
            opened.notify_all();
        }
    };
    TGatedTarget(std::unique_ptr<TByteStream> inner, TGate& gate) : m_inner(std::move(inner)), m_gate(gate) {}
    int32_t Read(void* buffer, int32_t count) override { return m_inner->Read(buffer, count); }
    int32_t Write(const void* buffer, int32_t count) override {
        std::unique_lock guard(m_gate.lock);
        // The condition also covers a gate opened before the first write, so no wake-up is lost.
        // The gate stays open for the writes that follow.
        m_gate.opened.wait(guard, [&] { return m_gate.open; });
        if (m_gate.fail) throw EInOutError("No space left on device");
        return m_inner->Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_inner->Seek(offset, origin); }
    int64_t GetSize() override { return m_inner->GetSize(); }

private:
    std::unique_ptr<TByteStream> m_inner;
    TGate& m_gate;
};

std::vector<std::string> CopiesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Kestrova-", 0) == 0) names.push_back(entry.path().string());
    return names;
}

// Whether another process can take a write lock (lockf) on the file now.
bool OtherProcessCanLock(const std::string& fileName) {
    // lockf locks belong to a process: a try from this process would succeed even if the stream
    // held the lock. The child's own lock ends with the child.
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(fileName.c_str(), O_RDWR);
        // _exit leaves without running the exit handlers and flushing the buffers inherited from
        // the test process.
        _exit(fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CachedFileStream : public ::testing::Test {
protected:
    // The 17 bytes over 3 MiB make the last block of the copy a short one.
    static constexpr int64_t kSize = 3 * 1024 * 1024 + 17;

    void SetUp() override {
        source = folder.File("song.bin");
        WriteStaircaseFile(source, kSize);
    }

    TRef<TCachedFileStream> Open(bool lockFile) {
        TCachedFileOptions options{.cache = true, .inMemory = false, .lockFile = lockFile,
                                   .tempFolder = folder.Path() + "/"};
        // Builds the normal cache target and replaces only its stream by the gated one. The gate
        // is held by reference, so it has to outlive the copy thread.
        options.targetFactory = [this](bool inMemory, const std::string& tempFolder, const std::string& suffix) {
            TCacheTarget target = CreateCacheTarget(inMemory, tempFolder, suffix);
            target.stream = std::make_unique<TGatedTarget>(std::move(target.stream), gate);
            return target;
        };
        return New<TCachedFileStream>(TInstanceRef(instance.get()), source, options);
    }

    // Gives up after 2000 waits of 5 ms, about ten seconds, so a stuck copy fails the test instead
    // of hanging it.
    static bool WaitForState(TCachedFileStream& stream, TCacheState state) {
        for (int i = 0; i < 2000 && stream.State() != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return stream.State() == state;
    }

    TTempFolder folder;
    std::string source;
    TGatedTarget::TGate gate;
    TRef<TTestInstance> instance = NewTestInstance();
};

TEST_F(CachedFileStream, FourReadersGetTheRightBytesBeforeAcrossAndAfterTheSwitch) {
    auto stream = Open(false);
    std::atomic<int> phase{0}; // 0: copy held, 1: copy running, 2: switched
    std::atomic<int> readsInPhase[3] = {0, 0, 0};
    std::atomic<int> wrongReads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            std::mt19937_64 random(t);
            std::vector<char> buffer(70000);
            // Readers go on until 200 reads have been counted after the switch, so all three
            // phases are covered.
            while (readsInPhase[2].load() < 200) {
                int p = phase.load();
                int64_t offset = static_cast<int64_t>(random() % kSize);
                int32_t count = static_cast<int32_t>(1 + random() % buffer.size());
                // The four threads share one stream position, so seek and read must be one step;
                // otherwise another thread's seek could come in between.
                stream->Lock();
                stream->Seek(offset, TSeekOrigin::soBeginning);
                int32_t got = stream->Read(buffer.data(), count);
                stream->Unlock();
                // Near the end a read is short: 100 bytes before the end, a request for 70000 must
                // return 100.
                if (got != std::min<int64_t>(count, kSize - offset) || !IsStaircase(buffer.data(), offset, got))
                    ++wrongReads;
                ++readsInPhase[p];
            }
        });
    while (readsInPhase[0].load() < 200) std::this_thread::yield();
    EXPECT_EQ(stream->State(), TCacheState::csSource);
    phase = 1;
    gate.Open();
    // An EXPECT and not an ASSERT: returning here would destroy threads that are still running,
    // which ends the whole program.
    EXPECT_TRUE(WaitForState(*stream, TCacheState::csCopy));
    phase = 2;
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrongReads.load(), 0);

    // The copy lies beside the source with the source's extension; releasing the stream deletes it.
    auto copies = CopiesIn(folder.Path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fs::path(copies[0]).extension(), ".bin");
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(copies[0])), kSize);
    stream.Reset();
    EXPECT_TRUE(CopiesIn(folder.Path()).empty());
}

// The first read moves the source to 100000. The second comes from the copy and must start there,
// not at the copy's beginning.
TEST_F(CachedFileStream, SequentialReadingCarriesOnAtTheSamePositionAfterTheSwitch) {
    auto stream = Open(false);
    std::vector<char> buffer(100000);
    ASSERT_EQ(stream->Read(buffer.data(), 100000), 100000);
    gate.Open();
    ASSERT_TRUE(WaitForState(*stream, TCacheState::csCopy));
    ASSERT_EQ(stream->Read(buffer.data(), 100000), 100000);
    EXPECT_TRUE(IsStaircase(buffer.data(), 100000, 100000));
    EXPECT_EQ(stream->GetSize(), kSize);
}

// A failed write ends the caching, not the reading: one warning with the cause is logged, the
// source is still used, and no partial copy remains.
TEST_F(CachedFileStream, AFailingCopyIsLoggedAndReadingGoesOnFromTheSource) {
    auto stream = Open(false);
    gate.Open(/*failing=*/true);
    ASSERT_TRUE(WaitForState(*stream, TCacheState::csSourceAfterError));
    auto entries = instance->Logger().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcWarning);
    EXPECT_EQ(entries[0].message, "Error caching " + source + ": No space left on device");
    std::vector<char> buffer(5000);
    stream->Seek(kSize - 5000, TSeekOrigin::soBeginning);
    ASSERT_EQ(stream->Read(buffer.data(), 5000), 5000);
    EXPECT_TRUE(IsStaircase(buffer.data(), kSize - 5000, 5000));
    stream.Reset();
    EXPECT_TRUE(CopiesIn(folder.Path()).empty());
}

// The lock on the source belongs to the stream's lifetime and not to the copying, so it stays
// after the switch, when reads no longer need the source.
TEST_F(CachedFileStream, LockedSourceRefusesWriteLocksUntilReleasedAlsoAfterTheSwitch) {
    ASSERT_TRUE(OtherProcessCanLock(source));
    auto stream = Open(true);
    EXPECT_FALSE(OtherProcessCanLock(source)) << "while copying";
    gate.Open();
    ASSERT_TRUE(WaitForState(*stream, TCacheState::csCopy));
    EXPECT_FALSE(OtherProcessCanLock(source)) << "after the switch to the copy";
    stream.Reset();
    EXPECT_TRUE(OtherProcessCanLock(source));
}

TEST_F(CachedFileStream, WithoutLockOtherProgramsMayWrite) {
    auto stream = Open(false);
    EXPECT_TRUE(OtherProcessCanLock(source));
    // Lets the copy thread finish; otherwise it could still be waiting at the gate when the stream
    // is released.
    gate.Open();
}

// The constructor itself raises the error, and its message contains the full path.
TEST_F(CachedFileStream, AMissingFileRaisesAnErrorNamingIt) {
    std::string missing = folder.File("missing.mp3");
    try {
        New<TCachedFileStream>(TInstanceRef(instance.get()), missing, TCachedFileOptions{});
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace kestrova::test
