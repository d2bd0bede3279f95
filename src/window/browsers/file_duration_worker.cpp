/*
 * Answers duration requests one at a time on a thread of its own. Request puts a path into both a
 * queue and a set of known paths under one lock and wakes Run. Run takes the front path, makes a
 * file item outside the lock and hands the result to the callback. The stop flag, set only by the
 * destructor, ends the loop.
 */
#include "window/browsers/file_duration_worker.h"

#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"

namespace kestrova {

std::string FormatFileDuration(int64_t seconds) {
    if (seconds < 0)
        return {};
    const int64_t minutes = seconds / 60 % 60;
    // The hour form starts at exactly 3600: 3599 gives "59:59", and 3600 splits into 1, 00 and 00.
    if (seconds < 3600)
        return Format("%.2d:%.2d", static_cast<int>(minutes), static_cast<int>(seconds % 60));
    return Format("%d:%.2d:%.2d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(minutes), static_cast<int>(seconds % 60));
}

// m_thread is the last member declared, so Run starts only after the lock, queue and flags it uses
// are built.
TFileDurationWorker::TFileDurationWorker(const TInstanceRef& instance, TDone onDone)
    : m_instance(instance), m_onDone(std::move(onDone)), m_thread([this] { Run(); }) {}

TFileDurationWorker::~TFileDurationWorker() {
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_queue.clear();
        m_waiting.clear();
    }
    m_wake.notify_all();
    // Waits for an item still being made, and its callback still runs, so what onDone touches must
    // live until then.
    m_thread.join();
}

void TFileDurationWorker::Request(const std::string& path) {
    {
        std::lock_guard guard(m_lock);
        if (m_stop || !m_waiting.insert(path).second)
            return;
        m_queue.push_back(path);
    }
    m_wake.notify_one();
}

void TFileDurationWorker::Clear() {
    std::lock_guard guard(m_lock);
    m_queue.clear();
    m_waiting.clear();
}

bool TFileDurationWorker::Idle() {
    std::lock_guard guard(m_lock);
    return m_queue.empty() && !m_busy;
}

void TFileDurationWorker::Run() {
    for (;;) {
        std::string path;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            path = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        int64_t seconds = -1;
        ++m_itemsMade;
        try {
            TRef<IFilePlaylistItem> item =
                m_instance->GetFactory()->CreateFilePlaylistItem(path, kFileDurationTasks);
            const TTimeValue duration = item ? item->GetDuration() : 0;
            if (duration > 0)
                seconds = static_cast<int64_t>(duration);
        } catch (...) {
            // An unreadable file has no duration; it is not tried again until asked anew.
        }
        {
            std::lock_guard guard(m_lock);
            // Forgotten before the callback, so the callback itself may request the same path
            // again.
            m_waiting.erase(path);
        }
        if (m_onDone)
            m_onDone(path, seconds);
        std::lock_guard guard(m_lock);
        // Cleared only after the callback returned, so Idle is not true while an answer is still
        // being delivered.
        m_busy = false;
    }
}

} // namespace kestrova
