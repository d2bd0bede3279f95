/*
 * Shares one sound server connection among counted users and finds the server again after a loss.
 * The first Acquire connects and the last Release disconnects, both under m_lock, which is taken
 * before the mainloop's lock. When a ready context fails, OnContextState notes it for the watch
 * thread, which tells the handlers and tries until a new context is ready. Waits on the mainloop
 * end when a callback signals it. Streams handed to PlayOut sound on until they are drained or the
 * connection closes.
 */
#include "sound/pulse/pulse_connection.h"

#include <algorithm>
#include <thread>

namespace kestrova::sound::pulse {

TPulseConnection& TPulseConnection::Instance() {
    static TPulseConnection connection;
    return connection;
}

TPulseConnection::~TPulseConnection() {
    {
        std::lock_guard guard(m_watchLock);
        // Set under the lock, or the watch could check the flag, miss the wake and sleep on while
        // join waits for it.
        m_quit = true;
    }
    m_watchWake.notify_all();
    if (m_watch.joinable()) m_watch.join();
}

bool TPulseConnection::Acquire() {
    std::lock_guard guard(m_lock);
    // A failed connect leaves the count at 0, so the next call tries afresh. With users present
    // the server is not checked: a lost connection still counts as held, and the watch renews it.
    if (m_users == 0 && !Connect()) return false;
    ++m_users;
    return true;
}

void TPulseConnection::Release() {
    std::lock_guard guard(m_lock);
    if (m_users == 0) return;
    if (--m_users == 0) Disconnect();
}

// libpulse calls this on the mainloop thread with the mainloop lock held. A loss is therefore just
// noted here; a handler called from this place could not wait for the server without blocking the
// thread that brings the answer.
void TPulseConnection::OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<TPulseConnection*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) self->m_ready = true;
    // m_ready limits this to connections that once worked and reports each loss once. A failed
    // attempt to connect is answered by ConnectContext instead.
    if (!PA_CONTEXT_IS_GOOD(state) && self->m_ready) {
        self->m_ready = false;
        const char* text = pa_strerror(pa_context_errno(context));
        std::lock_guard guard(self->m_watchLock);
        self->m_lostText = text ? text : "";
        self->m_lostPending = true;
        self->m_down = true;
        self->StartWatch();
        self->m_watchWake.notify_all();
    }
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void TPulseConnection::SetLostHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_lostHandler = std::move(handler);
}

uint64_t TPulseConnection::AddListener(TListener listener) {
    std::lock_guard guard(m_listenerLock);
    const uint64_t id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

void TPulseConnection::RemoveListener(uint64_t id) {
    std::lock_guard guard(m_listenerLock);
    m_listeners.erase(id);
}

// The locks stay held during the calls. Once RemoveListener or SetLostHandler returns on another
// thread, the old function is no longer running.
void TPulseConnection::Tell(TServerEvent event, const std::string& text) {
    if (event == TServerEvent::seLost) {
        std::lock_guard guard(m_handlerLock);
        if (m_lostHandler) m_lostHandler(text);
    }
    std::lock_guard guard(m_listenerLock);
    for (const auto& [id, listener] : m_listeners) listener(event, text);
}

bool TPulseConnection::Down() {
    std::lock_guard guard(m_watchLock);
    return m_down;
}

// Assumes the server is down without looking, so a server that is already running is also
// announced with seBack at the first look that finds it.
void TPulseConnection::WatchForServer() {
    std::lock_guard guard(m_watchLock);
    m_down = true;
    StartWatch();
    m_watchWake.notify_all();
}

void TPulseConnection::StartWatch() {
    // Both callers hold m_watchLock, so two threads cannot be started. The thread then stays until
    // the destructor.
    if (!m_watch.joinable()) m_watch = std::thread([this] { WatchLoop(); });
}

// Each round handles one thing: a new loss, idling, the end of the grace time or a look for the
// server. The lock is dropped around handlers and looks, so flags may change meanwhile; each step
// returns to the top to read them again.
void TPulseConnection::WatchLoop() {
    using TClock = std::chrono::steady_clock;
    std::unique_lock lock(m_watchLock);
    std::chrono::milliseconds delay = kFirstRetry;
    TClock::time_point nextTry{};
    TClock::time_point graceEnd{};
    bool graceOpen = false;
    while (!m_quit) {
        if (m_lostPending) {
            m_lostPending = false;
            const std::string text = m_lostText;
            const TClock::time_point now = TClock::now();
            // The grace time runs from here, and a further loss starts it anew. If it ends before
            // the server is back, seGraceOver is told once and the looks go on.
            graceEnd = now + std::chrono::milliseconds(m_grace.load(std::memory_order_relaxed));
            graceOpen = true;
            delay = kFirstRetry;
            nextTry = now + delay;
            lock.unlock();
            Tell(TServerEvent::seLost, text);
            lock.lock();
            continue;
        }
        if (!m_down) {
            m_watchWake.wait(lock);
            continue;
        }
        // Empty means that no look is planned yet, as after WatchForServer; the first then comes
        // after kFirstRetry, not at once.
        if (nextTry == TClock::time_point{}) nextTry = TClock::now() + delay;
        const TClock::time_point wake = graceOpen ? std::min(nextTry, graceEnd) : nextTry;
        // True means quit or a new loss, both dealt with at the top; false means that the time is
        // up.
        if (m_watchWake.wait_until(lock, wake, [this] { return m_quit || m_lostPending; })) continue;
        const TClock::time_point now = TClock::now();
        if (graceOpen && now >= graceEnd) {
            graceOpen = false;
            lock.unlock();
            Tell(TServerEvent::seGraceOver, "");
            lock.lock();
            continue;
        }
        if (now < nextTry) continue;
        // Must be released: TryServer takes the mainloop lock, under which OnContextState takes
        // m_watchLock. Holding it here could leave each thread waiting for the other.
        lock.unlock();
        const bool back = TryServer();
        lock.lock();
        // m_down stays true, so seBack is left out and the new loss is told first.
        if (m_lostPending) continue; // gone again at once: a loss of its own
        if (!back) {
            // A quarter longer each time: a server restarted a few seconds later is found within
            // about a second of it, a long absence costs a look every 10 s.
            delay = std::min(delay * 5 / 4, kLongestRetry);
            // Counted from the end of the look, so one that took long is still followed by the
            // full delay.
            nextTry = TClock::now() + delay;
            continue;
        }
        m_down = false;
        graceOpen = false;
        delay = kFirstRetry;
        nextTry = {};
        lock.unlock();
        Tell(TServerEvent::seBack, "");
        lock.lock();
    }
}

bool TPulseConnection::TryServer() {
    std::lock_guard guard(m_lock);
    if (m_users == 0) {
        // Nobody holds the connection: a look is enough, the next Acquire connects.
        if (!Connect()) return false;
        Disconnect();
        return true;
    }
    pa_threaded_mainloop_lock(m_mainloop);
    // The context can be ready already, when an Acquire connected since the loss or WatchForServer
    // was called on a working connection.
    const bool back = (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) || Reconnect();
    pa_threaded_mainloop_unlock(m_mainloop);
    return back;
}

// Replaces the context but keeps the mainloop and the user count, so holders need not acquire
// again. The caller holds m_lock and the mainloop lock.
bool TPulseConnection::Reconnect() {
    // Streams of the dead context have nothing more to give.
    ClosePlayingOut();
    if (m_context) {
        // Taken off first, so that our own disconnect is not reported as a loss.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        // The streams made on it keep it until they are closed.
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    return ConnectContext();
}

// Needs a running mainloop whose lock the caller holds. A failed context is left in m_context, for
// Disconnect or the next Reconnect to clear away.
bool TPulseConnection::ConnectContext() {
    m_ready = false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Kestrova");
    if (!m_context) {
        m_connectError = pa_strerror(PA_ERR_INTERNAL);
        return false;
    }
    pa_context_set_state_callback(m_context, &OnContextState, this);
    bool ready = false;
    // A null server is libpulse's own choice: PULSE_SERVER, else the user's default server.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            // Gives up the lock while waiting, which lets OnContextState run. Any signal ends the
            // wait, so the state is read again each time.
            pa_threaded_mainloop_wait(m_mainloop);
        }
    }
    if (ready) {
        // Failed attempts do not count, so the number changes exactly when a new context is
        // usable.
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    } else {
        const char* text = pa_strerror(pa_context_errno(m_context));
        m_connectError = text ? text : "";
    }
    return ready;
}

bool TPulseConnection::Connect() {
    m_connectError.clear();
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) return false;
    bool ready = false;
    if (pa_threaded_mainloop_start(m_mainloop) >= 0) {
        pa_threaded_mainloop_lock(m_mainloop);
        ready = ConnectContext();
        pa_threaded_mainloop_unlock(m_mainloop);
    }
    // Disconnect copes with a missing context, so one call cleans up after each failure past the
    // creation of the mainloop.
    if (!ready) Disconnect();
    return ready;
}

std::string TPulseConnection::ConnectError() {
    std::lock_guard guard(m_lock);
    return m_connectError;
}

void TPulseConnection::Disconnect() {
    if (m_mainloop) {
        // Has to come before the stop, as drains are answered on the mainloop thread.
        AwaitPlayingOut();
        // Called without the mainloop lock, since it joins the thread, which may need that lock to
        // finish. After it no callback runs, so the context can be taken down unlocked.
        pa_threaded_mainloop_stop(m_mainloop);
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}

// Takes over the caller's reference and accepts null, as libpulse returns when a request cannot be
// made. The mainloop lock must be held. An operation cancelled by a lost connection leaves the
// running state too, so that also ends the wait.
void TPulseConnection::WaitFor(pa_operation* op) {
    if (!op) return;
    // The operation's own state change wakes us, whatever its callbacks signal or not.
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* user) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0); },
        m_mainloop);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_mainloop);
    pa_operation_unref(op);
}

// Takes over the caller's reference to the stream and cuts its callbacks, so nothing reaches the
// former owner while the rest plays. The mainloop lock must be held, as m_playingOut is shared
// with OnPlayedOut.
void TPulseConnection::PlayOut(pa_stream* stream) {
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_operation* drain = nullptr;
    if (pa_stream_get_state(stream) == PA_STREAM_READY && pa_stream_is_corked(stream) != 1)
        drain = pa_stream_drain(stream, &OnPlayedOut, this);
    if (!drain) {
        // Stopped, paused or never connected: nothing left to hear.
        if (pa_stream_get_state(stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return;
    }
    // Drops just our handle; the drain goes on and still calls OnPlayedOut.
    pa_operation_unref(drain);
    m_playingOut.push_back(stream);
}

void TPulseConnection::OnPlayedOut(pa_stream* stream, int, void* user) {
    auto* self = static_cast<TPulseConnection*>(user);
    const auto it = std::find(self->m_playingOut.begin(), self->m_playingOut.end(), stream);
    // A stream no longer listed was closed by ClosePlayingOut, and its reference must not be
    // dropped twice.
    if (it == self->m_playingOut.end()) return;
    self->m_playingOut.erase(it);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

// Cuts off what is still sounding. Emptying the list gives up ownership, so a late OnPlayedOut
// finds nothing to close.
void TPulseConnection::ClosePlayingOut() {
    for (pa_stream* stream : m_playingOut) {
        if (pa_stream_get_state(stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    m_playingOut.clear();
}

void TPulseConnection::AwaitPlayingOut() {
    pa_threaded_mainloop_lock(m_mainloop);
    // A drain whose stream failed never answers: the wait is bounded.
    const auto giveUp = std::chrono::steady_clock::now() + kPlayOutWait;
    while (!m_playingOut.empty() && std::chrono::steady_clock::now() < giveUp) {
        // Unlocked during the sleep, or the mainloop thread could not run OnPlayedOut and the list
        // would never empty.
        pa_threaded_mainloop_unlock(m_mainloop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ClosePlayingOut();
    pa_threaded_mainloop_unlock(m_mainloop);
}

namespace {

// Lives on the stack of ListSources, which is sound because WaitFor returns after the operation
// has ended.
struct TSourceListing {
    pa_threaded_mainloop* mainloop;
    std::vector<TSourceEntry> entries;
};

// Called once for each source with eol 0, then once more with another value at the end or on an
// error. The strings are copied, since info is valid during the call alone.
void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* listing = static_cast<TSourceListing*>(user);
    if (eol == 0 && info)
        listing->entries.push_back({info->name ? info->name : "", info->description ? info->description : ""});
    else
        pa_threaded_mainloop_signal(listing->mainloop, 0);
}

struct TSinkListing {
    pa_threaded_mainloop* mainloop;
    std::vector<TSinkEntry> entries;
};

// Works like OnSourceInfo, and also copies the channel map that streams on this sink are later
// opened with.
void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* listing = static_cast<TSinkListing*>(user);
    if (eol == 0 && info)
        listing->entries.push_back(
            {info->name ? info->name : "", info->description ? info->description : "", info->channel_map});
    else
        pa_threaded_mainloop_signal(listing->mainloop, 0);
}

} // namespace

// An empty result can mean no connection, a lost one or no sinks. m_lock is held throughout, so a
// Release elsewhere cannot free the mainloop during the wait.
std::vector<TSinkEntry> TPulseConnection::ListSinks() {
    std::lock_guard guard(m_lock);
    if (!m_context) return {};
    TSinkListing listing{m_mainloop, {}};
    pa_threaded_mainloop_lock(m_mainloop);
    if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        WaitFor(pa_context_get_sink_info_list(m_context, &OnSinkInfo, &listing));
    pa_threaded_mainloop_unlock(m_mainloop);
    return listing.entries;
}

// Asks the context itself, whereas Down tells what the watch believes. Without users there is no
// context, and the answer is false even if a server runs.
bool TPulseConnection::Alive() {
    std::lock_guard guard(m_lock);
    if (!m_context) return false;
    pa_threaded_mainloop_lock(m_mainloop);
    const bool alive = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(m_mainloop);
    return alive;
}

std::vector<TSourceEntry> TPulseConnection::ListSources() {
    std::lock_guard guard(m_lock);
    if (!m_context) return {};
    TSourceListing listing{m_mainloop, {}};
    pa_threaded_mainloop_lock(m_mainloop);
    if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        WaitFor(pa_context_get_source_info_list(m_context, &OnSourceInfo, &listing));
    pa_threaded_mainloop_unlock(m_mainloop);
    return listing.entries;
}

} // namespace kestrova::sound::pulse
