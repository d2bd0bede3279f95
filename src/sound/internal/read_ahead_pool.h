#pragma once
// TReadAheadPool: a few worker threads that keep the rings of file decoders filled, so that
// file I/O and codecs never run on a real-time thread. A reader asks for a fill with Request(),
// which is wait-free and allocation-free (a real-time thread may call it).

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::sound::internal {

// What a file decoder keeps decoded ahead of its reader. A mixer input that waits longer than
// this for its start keeps its decoder from filling until the wait is this short.
constexpr double kReadAheadSeconds = 1.0;

class IReadAhead {
public:
    virtual ~IReadAhead() = default;
    // Worker thread: decodes until the ring is full or the source ended; returns at once when
    // another thread is decoding this source.
    virtual void FillAhead() = 0;
    // Decoded bytes held ahead of the reader now.
    virtual uint64_t BufferedBytes() const { return 0; }
    std::atomic<bool> m_fillRequested{false};
};

class TReadAheadPool {
public:
    static TReadAheadPool& Instance();
    ~TReadAheadPool();

    void Add(const std::shared_ptr<IReadAhead>& target);
    void Remove(const IReadAhead* target);
    // Any thread, wait-free.
    void Request(IReadAhead& target);

    // What all targets hold decoded ahead of their readers: what the read-ahead costs in memory.
    uint64_t BufferedBytes();
    // Returns once no fill is asked for or running; for tests and benchmarks that measure what
    // the workers leave behind.
    void WaitIdle();

private:
    explicit TReadAheadPool(unsigned workers);
    void Work();
    std::shared_ptr<IReadAhead> TakeRequested();

    std::mutex m_lock;
    std::vector<std::weak_ptr<IReadAhead>> m_targets;
    sem_t m_wake;
    std::atomic<bool> m_terminated{false};
    std::atomic<int> m_busy{0}; // workers between taking a request and finishing its fill
    std::vector<std::thread> m_workers;
};

} // namespace kestrova::sound::internal
