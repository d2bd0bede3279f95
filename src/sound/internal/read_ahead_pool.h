#pragma once
// TReadAheadPool: a few worker threads that keep the rings of file decoders filled, so that
// file I/O and codecs never run on a real-time thread. A reader asks for a fill with Request(),
// which is wait-free and allocation-free (a real-time thread may call it).

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::sound::internal {

class IReadAhead {
public:
    virtual ~IReadAhead() = default;
    // Worker thread: decodes until the ring is full or the source ended; returns at once when
    // another thread is decoding this source.
    virtual void FillAhead() = 0;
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

private:
    explicit TReadAheadPool(unsigned workers);
    void Work();
    std::shared_ptr<IReadAhead> TakeRequested();

    std::mutex m_lock;
    std::vector<std::weak_ptr<IReadAhead>> m_targets;
    sem_t m_wake;
    std::atomic<bool> m_terminated{false};
    std::vector<std::thread> m_workers;
};

} // namespace kestrova::sound::internal
