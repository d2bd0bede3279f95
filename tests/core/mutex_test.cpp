/*
 * Checks two locks with real threads: TRWMutex, which readers share and a writer holds alone, and
 * TMutex, which keeps other threads out even when both sides only read. A second thread tries to
 * enter while the test holds the lock, and atomic flags carry what it saw back to the test. The
 * threads are joined before the final results are read.
 */
#include "core/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kestrova::test {
namespace {

TEST(RWMutex, ReadersShareTheLock) {
    TRWMutex lock;
    lock.BeginRead();
    std::atomic<bool> otherRead{false};
    std::thread reader([&] {
        lock.BeginRead();
        otherRead = true;
        lock.EndRead();
    });
    reader.join(); // would hang if readers excluded each other
    EXPECT_TRUE(otherRead);
    lock.EndRead();
}

// Waits until `count` threads are blocked in the lock.
void WaitForWaiting(const TRWMutex& lock, int count) {
    while (lock.Waiting() < count) std::this_thread::yield();
}

TEST(RWMutex, AWriterExcludesReaders) {
    TRWMutex lock;
    lock.BeginWrite();
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.BeginRead();
        read = true;
        lock.EndRead();
    });
    // Once the reader is counted as waiting, it is surely blocked in BeginRead(), so the flag
    // checked next cannot be false merely because the thread was slow to start.
    WaitForWaiting(lock, 1);
    EXPECT_FALSE(read);
    lock.EndWrite();
    reader.join();
    EXPECT_TRUE(read);
}

TEST(RWMutex, TheWriterMayReEnterAndRead) {
    TRWMutex lock;
    EXPECT_TRUE(lock.BeginWrite());
    EXPECT_TRUE(lock.BeginWrite());
    lock.BeginRead();
    lock.EndRead();
    // Each BeginWrite() needs its own EndWrite(). If one hold were left over, the other thread
    // below would never get in and join() would hang.
    lock.EndWrite();
    lock.EndWrite();
    std::thread other([&] {
        EXPECT_TRUE(lock.BeginWrite());
        lock.EndWrite();
    });
    other.join();
}

TEST(RWMutex, BeginWriteTellsWhenAnotherWriterGotInBetween) {
    TRWMutex lock;
    lock.BeginRead(); // holds off every writer
    std::atomic<bool> firstResult{true}, secondResult{true};
    auto writer = [&lock](std::atomic<bool>& result) {
        result = lock.BeginWrite();
        lock.EndWrite();
    };
    std::thread first(writer, std::ref(firstResult));
    std::thread second(writer, std::ref(secondResult));
    WaitForWaiting(lock, 2); // both writers are queued behind the reader
    lock.EndRead();
    first.join();
    second.join();
    // Exactly one of them was granted first; the other saw a writer in between.
    EXPECT_NE(firstResult.load(), secondResult.load());
}

TEST(Mutex, IsReEntrantAndExclusive) {
    TMutex lock;
    lock.BeginRead();
    EXPECT_TRUE(lock.BeginWrite());
    std::atomic<bool> arrived{false}, entered{false};
    std::thread other([&] {
        arrived = true;
        lock.BeginRead();
        entered = true;
        lock.EndRead();
    });
    while (!arrived) std::this_thread::yield();
    EXPECT_FALSE(entered);
    lock.EndWrite();
    lock.EndRead();
    other.join();
    EXPECT_TRUE(entered);
}

} // namespace
} // namespace kestrova::test
