// The real-time trap of the sanitizer build: every allocation, free, mutex lock and file read,
// write or open on a thread marked real-time, and every call of ours that checks the mark, is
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
#include <unistd.h>

// The sanitizer runtime's allocation hooks (its header is not shipped with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                          void (*onFree)(const volatile void*));

namespace {

std::atomic<uint64_t> g_violations{0};
std::atomic<const char*> g_first{nullptr};

void Note(const char* what) {
    if (!kestrova::sound::IsCurrentThreadRealTime() || kestrova::sound::RealTimeBlocks() == 0) return;
    g_violations.fetch_add(1, std::memory_order_relaxed);
    const char* none = nullptr;
    g_first.compare_exchange_strong(none, what);
}

template <class TFunction> TFunction Next(std::atomic<TFunction>& cache, const char* name) {
    TFunction f = cache.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
        cache.store(f, std::memory_order_release);
    }
    return f;
}

void OnMalloc(const volatile void*, size_t) { Note("malloc"); }
void OnFree(const volatile void*) { Note("free"); }

class TTrapListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        kestrova::sound::ResetRealTimeBlocks();
        g_violations.store(0);
        g_first.store(nullptr);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (g_violations.load() == 0) return;
        std::fprintf(stderr, "%s.%s: %llu calls on a real-time thread after the warm-up block, the first: %s\n",
                     test.test_suite_name(), test.name(), static_cast<unsigned long long>(g_violations.load()),
                     g_first.load());
        std::abort();
    }
};

const bool g_installed = [] {
    __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    // Our own locks, message posts and stream reads are counted with the rest, not aborted on.
    kestrova::SetRealTimeViolationHandler(&Note);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTrapListener);
    return true;
}();

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static std::atomic<int (*)(pthread_mutex_t*)> next{nullptr};
    Note("pthread_mutex_lock");
    return Next(next, "pthread_mutex_lock")(mutex);
}

ssize_t read(int fd, void* buffer, size_t count) {
    static std::atomic<ssize_t (*)(int, void*, size_t)> next{nullptr};
    Note("read");
    return Next(next, "read")(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static std::atomic<ssize_t (*)(int, const void*, size_t)> next{nullptr};
    Note("write");
    return Next(next, "write")(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static std::atomic<ssize_t (*)(int, void*, size_t, off_t)> next{nullptr};
    Note("pread");
    return Next(next, "pread")(fd, buffer, count, offset);
}

int open(const char* path, int flags, ...) {
    static std::atomic<int (*)(const char*, int, ...)> next{nullptr};
    Note("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return Next(next, "open")(path, flags, mode);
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
        EXPECT_EQ(g_violations.load(), 0u);
        CountRealTimeBlock();
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
        void* leaked = std::malloc(16);
        std::free(leaked);
    }
    EXPECT_EQ(g_violations.load(), 3u);
    EXPECT_STREQ(g_first.load(), "pthread_mutex_lock");
    g_violations.store(0); // this test's own calls were the point
}

#endif
