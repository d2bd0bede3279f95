/*
 * Runs the fills of registered targets on workers that sleep on a semaphore. Request marks the
 * target and posts; a woken worker takes the first marked target in the list and fills it with
 * m_lock released. The mark carries the request and the semaphore only the wake-up, so a worker
 * may wake, find nothing and go back to sleep. The list holds weak pointers, so registration does
 * not keep a target alive.
 */
#include "sound/internal/read_ahead_pool.h"

#include "core/simple_thread.h"
#include "sound/realtime_thread.h"

#include <algorithm>
#include <chrono>

namespace kestrova::sound::internal {

// Created on first use. Half the hardware threads, kept within 2 to 4: 8 threads give 4 workers,
// 16 also give 4, and an unknown count, reported as 0, gives 2.
TReadAheadPool& TReadAheadPool::Instance() {
    // Two workers keep a 2-core studio machine's decoders ahead; more only fight for the cores.
    static TReadAheadPool pool(std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u));
    return pool;
}

TReadAheadPool::TReadAheadPool(unsigned workers) {
    // The semaphore must exist before the first worker starts, since Work waits on it at once.
    sem_init(&m_wake, 0, 0);
    for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
}

TReadAheadPool::~TReadAheadPool() {
    m_terminated.store(true);
    // Each wait uses up one post, so every worker needs its own. The flag is set first, so that a
    // woken worker sees it and returns, and the semaphore goes only after all have been joined.
    for (size_t i = 0; i < m_workers.size(); ++i) sem_post(&m_wake);
    for (std::thread& worker : m_workers) worker.join();
    sem_destroy(&m_wake);
}

void TReadAheadPool::Add(const std::shared_ptr<IReadAhead>& target) {
    std::lock_guard guard(m_lock);
    m_targets.push_back(target);
}

void TReadAheadPool::Remove(const IReadAhead* target) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_targets, [&](const std::weak_ptr<IReadAhead>& w) {
        auto p = w.lock();
        // Entries whose target has already died are dropped in the same pass.
        return !p || p.get() == target;
    });
}

void TReadAheadPool::Request(IReadAhead& target) {
    // One wake-up per request that was not already pending, so the count stays bounded.
    if (!target.m_fillRequested.exchange(true, std::memory_order_acq_rel)) sem_post(&m_wake);
}

// The exchange claims the request for one worker and clears it before the fill, so a request made
// during the fill counts as a new one. The returned pointer keeps the target alive until the fill
// is over.
std::shared_ptr<IReadAhead> TReadAheadPool::TakeRequested() {
    std::lock_guard guard(m_lock);
    for (const auto& weak : m_targets)
        if (auto target = weak.lock(); target && target->m_fillRequested.exchange(false, std::memory_order_acq_rel))
            return target;
    return nullptr;
}

uint64_t TReadAheadPool::BufferedBytes() {
    std::lock_guard guard(m_lock);
    uint64_t bytes = 0;
    for (const auto& weak : m_targets)
        if (auto target = weak.lock()) bytes += target->BufferedBytes();
    return bytes;
}

void TReadAheadPool::WaitIdle() {
    auto pending = [this] {
        std::lock_guard guard(m_lock);
        return std::any_of(m_targets.begin(), m_targets.end(), [](const std::weak_ptr<IReadAhead>& weak) {
            auto target = weak.lock();
            return target && target->m_fillRequested.load(std::memory_order_acquire);
        });
    };
    // A worker counts itself busy before it clears a request, so no fill slips between the two.
    while (pending() || m_busy.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TReadAheadPool::Work() {
    SetCurrentThreadName("SoundReadAhead");
    RequestFeederScheduling();
    while (true) {
        // A signal can interrupt sem_wait; without the retry, the worker would go on without a
        // post.
        while (sem_wait(&m_wake) != 0) {
        }
        if (m_terminated.load()) return;
        m_busy.fetch_add(1, std::memory_order_acq_rel);
        if (std::shared_ptr<IReadAhead> target = TakeRequested()) target->FillAhead();
        m_busy.fetch_sub(1, std::memory_order_acq_rel);
    }
}

} // namespace kestrova::sound::internal
