// The real-time trap of the sanitizer build: every allocation, free, mutex lock, reader-writer
// lock (std::shared_mutex is one) and file read, write or open on a thread marked real-time, and every call of ours that checks the mark, is
// counted once an output has finished its first (warm-up) block in the test. A test that leaves
// a count fails its process with the first offending call named. The calls are interposed here and forwarded through dlsym(RTLD_NEXT);
// allocations are seen through the sanitizer's own hooks, since the sanitizer owns malloc.
#ifdef KESTROVA_REALTIME_TRAP

#include "core/realtime_mark.h"
#include "sound/output/output.h"
#include "sound/realtime_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <shared_mutex>
#include <string>
#include <ctime>
#include <cstdint>
#include <unistd.h>

// The sanitizer runtime's allocation hooks (its header is not shipped with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                          void (*onFree)(const volatile void*));

namespace {

std::atomic<uint64_t> g_trapViolations{0};
std::atomic<const char*> g_trapFirst{nullptr};

void TrapNote(const char* what) {
    if (!kestrova::sound::IsCurrentThreadRealTime() || kestrova::sound::RealTimeBlocks() == 0) return;
    g_trapViolations.fetch_add(1, std::memory_order_relaxed);
    const char* none = nullptr;
    g_trapFirst.compare_exchange_strong(none, what);
}

template <class TFunction> TFunction TrapNext(std::atomic<TFunction>& cache, const char* name) {
    TFunction f = cache.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
        cache.store(f, std::memory_order_release);
    }
    return f;
}

void TrapOnMalloc(const volatile void*, size_t) { TrapNote("malloc"); }
void TrapOnFree(const volatile void*) { TrapNote("free"); }

class TRealTimeTrapListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        kestrova::sound::ResetRealTimeBlocks();
        g_trapViolations.store(0);
        g_trapFirst.store(nullptr);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        TrapVerdict(test.test_suite_name(), test.name());
    }

public:
    // Ends the process when a call was counted since the test began.
    static void TrapVerdict(const char* suite, const char* name) {
        if (g_trapViolations.load() == 0) return;
        std::fprintf(stderr, "%s.%s: %llu calls on a real-time thread after the warm-up block, the first: %s\n",
                     suite, name, static_cast<unsigned long long>(g_trapViolations.load()), g_trapFirst.load());
        std::abort();
    }
};

const bool g_trapInstalled = [] {
    __sanitizer_install_malloc_and_free_hooks(&TrapOnMalloc, &TrapOnFree);
    // Our own locks, message posts and stream reads are counted with the rest, not aborted on.
    kestrova::SetRealTimeViolationHandler(&TrapNote);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TRealTimeTrapListener);
    return true;
}();

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static std::atomic<int (*)(pthread_mutex_t*)> next{nullptr};
    TrapNote("pthread_mutex_lock");
    return TrapNext(next, "pthread_mutex_lock")(mutex);
}

// Try-locks never wait, so only the waiting forms are counted.
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    static std::atomic<int (*)(pthread_rwlock_t*)> next{nullptr};
    TrapNote("pthread_rwlock_rdlock");
    return TrapNext(next, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    static std::atomic<int (*)(pthread_rwlock_t*)> next{nullptr};
    TrapNote("pthread_rwlock_wrlock");
    return TrapNext(next, "pthread_rwlock_wrlock")(lock);
}

int pthread_rwlock_timedrdlock(pthread_rwlock_t* lock, const struct timespec* until) {
    static std::atomic<int (*)(pthread_rwlock_t*, const struct timespec*)> next{nullptr};
    TrapNote("pthread_rwlock_timedrdlock");
    return TrapNext(next, "pthread_rwlock_timedrdlock")(lock, until);
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t* lock, const struct timespec* until) {
    static std::atomic<int (*)(pthread_rwlock_t*, const struct timespec*)> next{nullptr};
    TrapNote("pthread_rwlock_timedwrlock");
    return TrapNext(next, "pthread_rwlock_timedwrlock")(lock, until);
}

ssize_t read(int fd, void* buffer, size_t count) {
    static std::atomic<ssize_t (*)(int, void*, size_t)> next{nullptr};
    TrapNote("read");
    return TrapNext(next, "read")(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static std::atomic<ssize_t (*)(int, const void*, size_t)> next{nullptr};
    TrapNote("write");
    return TrapNext(next, "write")(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static std::atomic<ssize_t (*)(int, void*, size_t, off_t)> next{nullptr};
    TrapNote("pread");
    return TrapNext(next, "pread")(fd, buffer, count, offset);
}

int open(const char* path, int flags, ...) {
    static std::atomic<int (*)(const char*, int, ...)> next{nullptr};
    TrapNote("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return TrapNext(next, "open")(path, flags, mode);
}

} // extern "C"

// The trap itself: a lock taken on a marked thread after the warm-up is counted.
TEST(RealTimeTrap, CountsALockOnAMarkedThreadAfterTheWarmUpOnly) {
    using namespace kestrova::sound;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        TRealTimeScope realTime;
        pthread_mutex_lock(&mutex); // the warm-up block: allowed
        pthread_mutex_unlock(&mutex);
        EXPECT_EQ(g_trapViolations.load(), 0u);
        CountRealTimeBlock();
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        void* leaked = std::malloc(16);
        std::free(leaked);
    }
    EXPECT_EQ(g_trapViolations.load(), 3u);
    EXPECT_STREQ(g_trapFirst.load(), "pthread_mutex_lock");
    g_trapViolations.store(0); // this test's own calls were the point
}

struct TTrapRwLockCase {
    const char* name;
    void (*take)(pthread_rwlock_t&);
};

class RealTimeTrapRwLockTest : public ::testing::TestWithParam<TTrapRwLockCase> {};

// A reader-writer lock is a wait like a mutex: the render must not take one either.
TEST_P(RealTimeTrapRwLockTest, CountsAReaderWriterLockOnAMarkedThread) {
    using namespace kestrova::sound;
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
    {
        TRealTimeScope realTime;
        CountRealTimeBlock();
        // A try-lock never waits: it is allowed.
        ASSERT_EQ(pthread_rwlock_tryrdlock(&lock), 0);
        pthread_rwlock_unlock(&lock);
        EXPECT_EQ(g_trapViolations.load(), 0u);
        GetParam().take(lock);
        pthread_rwlock_unlock(&lock);
    }
    EXPECT_EQ(g_trapViolations.load(), 1u);
    EXPECT_STREQ(g_trapFirst.load(), GetParam().name);
    g_trapViolations.store(0);
    pthread_rwlock_destroy(&lock);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RealTimeTrapRwLockTest,
    ::testing::Values(TTrapRwLockCase{"pthread_rwlock_rdlock", [](pthread_rwlock_t& l) { pthread_rwlock_rdlock(&l); }},
                      TTrapRwLockCase{"pthread_rwlock_wrlock", [](pthread_rwlock_t& l) { pthread_rwlock_wrlock(&l); }},
                      TTrapRwLockCase{"pthread_rwlock_timedrdlock",
                                      [](pthread_rwlock_t& l) {
                                          const timespec far{INT32_MAX, 0};
                                          pthread_rwlock_timedrdlock(&l, &far);
                                      }},
                      TTrapRwLockCase{"pthread_rwlock_timedwrlock",
                                      [](pthread_rwlock_t& l) {
                                          const timespec far{INT32_MAX, 0};
                                          pthread_rwlock_timedwrlock(&l, &far);
                                      }}),
    [](const auto& trapCase) { return std::string(trapCase.param.name); });

// What the trap does with a test that took one: the process ends, naming the lock. The shared
// mutex of the standard library is such a lock.
TEST(RealTimeTrapDeathTest, ASharedMutexTakenOnAMarkedThreadFailsTheTest) {
    EXPECT_DEATH(
        {
            std::shared_mutex lock;
            {
                kestrova::sound::TRealTimeScope realTime;
                kestrova::sound::CountRealTimeBlock();
                std::shared_lock reading(lock);
            }
            TRealTimeTrapListener::TrapVerdict("Render", "SharedMutex");
        },
        "Render.SharedMutex: 1 calls on a real-time thread after the warm-up block, the first: "
        "pthread_rwlock_rdlock");
}

#endif
