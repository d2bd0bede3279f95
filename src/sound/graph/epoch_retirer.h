#pragma once
// TEpochRetirer: lets the control side free what one render path may still be reading, without
// the render path ever locking or freeing. The render path brackets every pass with Enter and
// Leave (the epoch is odd in between); the control side unpublishes an object first and then
// retires it, and the object goes once no pass that could have seen it is still running.
// One render path at a time; the control side calls Retire and Collect under its own lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrova::sound::internal {

class TEpochRetirer {
public:
    void Enter() { m_epoch.fetch_add(1, std::memory_order_seq_cst); }
    void Leave() { m_epoch.fetch_add(1, std::memory_order_seq_cst); }

    void Retire(std::shared_ptr<void> object) {
        m_retired.push_back(TRetired{std::move(object), m_epoch.load(std::memory_order_seq_cst)});
        Collect();
    }
    // Waits until a pass running now has ended, so that what was unpublished before is no longer
    // in use (a freed stream's procedure is never called after StreamFree returns).
    void WaitForRunningPass() const {
        const uint64_t now = m_epoch.load(std::memory_order_seq_cst);
        if (now % 2 == 0) return;
        while (m_epoch.load(std::memory_order_seq_cst) == now) std::this_thread::yield();
    }
    // Frees what no pass can still see.
    void Collect() {
        const uint64_t now = m_epoch.load(std::memory_order_seq_cst);
        // Retired while no pass ran (even epoch), or the pass that ran then has finished.
        std::erase_if(m_retired, [&](const TRetired& r) { return r.epoch % 2 == 0 || now != r.epoch; });
    }

private:
    struct TRetired {
        std::shared_ptr<void> object;
        uint64_t epoch;
    };
    std::atomic<uint64_t> m_epoch{0};
    std::vector<TRetired> m_retired;
};

} // namespace kestrova::sound::internal
