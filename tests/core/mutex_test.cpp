#include "core/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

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

TEST(RWMutex, AWriterExcludesReaders) {
    TRWMutex lock;
    lock.BeginWrite();
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.BeginRead();
        read = true;
        lock.EndRead();
    });
    std::this_thread::sleep_for(50ms);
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
    std::atomic<int> waiting{0};
    std::atomic<bool> firstResult{true}, secondResult{true};
    std::thread first([&] {
        ++waiting;
        firstResult = lock.BeginWrite();
        std::this_thread::sleep_for(20ms);
        lock.EndWrite();
    });
    std::thread second([&] {
        while (waiting.load() == 0) std::this_thread::yield();
        ++waiting;
        secondResult = lock.BeginWrite();
        lock.EndWrite();
    });
    while (waiting.load() < 2) std::this_thread::yield();
    std::this_thread::sleep_for(50ms); // both writers are queued behind the reader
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
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.BeginRead();
        entered = true;
        lock.EndRead();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(entered);
    lock.EndWrite();
    lock.EndRead();
    other.join();
    EXPECT_TRUE(entered);
}

} // namespace
} // namespace kestrova::test
