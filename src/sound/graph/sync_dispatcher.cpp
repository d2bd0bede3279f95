#include "sound/graph/sync_dispatcher.h"

#include "sound/graph/sync_list.h"

namespace kestrova::sound::internal {

namespace {
constexpr size_t kQueueCapacity = 8192;
}

TSyncDispatcher& TSyncDispatcher::Instance() {
    static TSyncDispatcher dispatcher;
    return dispatcher;
}

TSyncDispatcher::TSyncDispatcher() : m_queue(kQueueCapacity) {
    sem_init(&m_wake, 0, 0);
    m_thread = std::thread([this] { Run(); });
}

TSyncDispatcher::~TSyncDispatcher() {
    m_stopping.store(true, std::memory_order_release);
    sem_post(&m_wake);
    m_thread.join();
    sem_destroy(&m_wake);
}

void TSyncDispatcher::Post(const TSyncEvent& event) {
    if (!m_queue.Push(event)) return;
    m_posted.fetch_add(1, std::memory_order_acq_rel);
    sem_post(&m_wake); // lock-free: an atomic add and, with a sleeper, a futex wake
}

HSYNC TSyncDispatcher::Register(const std::shared_ptr<TSyncList>& list, uint32_t type, SYNCPROC proc, void* user) {
    std::lock_guard guard(m_deliveryLock);
    HSYNC sync = ++m_lastSync;
    if (sync == 0) sync = ++m_lastSync;
    m_records.emplace(sync, TRecord{list, type, proc, user});
    return sync;
}

bool TSyncDispatcher::Unregister(HSYNC sync) {
    std::lock_guard guard(m_deliveryLock);
    return m_records.erase(sync) > 0;
}

void TSyncDispatcher::WaitIdle() {
    const uint64_t target = m_posted.load(std::memory_order_acquire);
    std::unique_lock guard(m_idleLock);
    m_idle.wait(guard, [&] { return m_finished >= target; });
}

void TSyncDispatcher::Run() {
    while (!m_stopping.load(std::memory_order_acquire)) {
        while (sem_wait(&m_wake) != 0) {
        }
        TSyncEvent event;
        while (m_queue.Pop(event)) {
            Deliver(event);
            std::lock_guard guard(m_idleLock);
            ++m_finished;
            m_idle.notify_all();
        }
    }
}

void TSyncDispatcher::Deliver(const TSyncEvent& event) {
    std::lock_guard guard(m_deliveryLock);
    auto at = m_records.find(event.sync);
    if (at == m_records.end()) return; // removed after the event was posted
    const TRecord record = at->second;
    if (record.type & SYNC_ONETIME) {
        m_records.erase(at);
        if (auto list = record.list.lock()) list->Release(event.sync);
    }
    record.proc(event.sync, event.channel, event.data, record.user);
}

} // namespace kestrova::sound::internal
