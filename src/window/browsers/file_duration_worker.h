#pragma once
// TFileDurationWorker: makes file items on a thread of its own to learn the durations of the
// files a folder pane shows, so that tag reading and decoder probing never run in the GUI
// thread. Requests are taken in order, each path at most once while it waits; the answer (the
// whole seconds, or -1 when none could be read) is handed to the callback in the worker's
// thread. Destruction drops what still waits and joins the thread.

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace kestrova {

// The work done for a duration: everything of an import but finding the cue points.
inline constexpr TFileImportTasks kFileDurationTasks{fitKMD,  fitTags,          fitNativeTags,
                                                     fitDuration, fitTilde, fitDatabaseLookup};

// The shown text of whole seconds: "nn:ss" below an hour, "h:nn:ss" from an hour on, the hours
// counting on past 24.
std::string FormatFileDuration(int64_t seconds);

class TFileDurationWorker {
public:
    using TDone = std::function<void(const std::string& path, int64_t seconds)>;

    TFileDurationWorker(const TInstanceRef& instance, TDone onDone);
    ~TFileDurationWorker();
    TFileDurationWorker(const TFileDurationWorker&) = delete;
    TFileDurationWorker& operator=(const TFileDurationWorker&) = delete;

    // Any thread. A path already waiting is not queued again.
    void Request(const std::string& path);
    // Drops the requests that wait (the one being made still answers).
    void Clear();
    // The file items made (or tried) so far.
    int64_t ItemsMade() const { return m_itemsMade.load(); }
    // True while nothing waits and nothing is being made.
    bool Idle();

private:
    void Run();

    TInstanceRef m_instance;
    TDone m_onDone;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    std::set<std::string> m_waiting;
    bool m_busy = false;
    bool m_stop = false;
    std::atomic<int64_t> m_itemsMade{0};
    std::thread m_thread;
};

} // namespace kestrova
