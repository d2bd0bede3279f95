#pragma once
// TPulseConnection: the process's one connection to the sound server, a threaded main loop with
// one context. Users hold it with Acquire/Release; the first one connects (to PULSE_SERVER or
// the user's default server), the last release disconnects. Calls into the server take the
// main loop's lock (TPulseLock) and never run on the main loop's own thread.
//
// A server that goes away while connected is looked for again by a watch thread of the
// connection: a new context on the same main loop, first after kFirstRetry, then after a wait a
// quarter longer than the last, at most kLongestRetry. Listeners hear, on that thread, the loss, the end of
// the grace (kServerGrace after the loss, when the server is not back by then) and the return.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sound::pulse {

struct TSourceEntry {
    std::string name;
    std::string description;
};

struct TSinkEntry {
    std::string name;
    std::string description;
    pa_channel_map map{};
};

// How long the channels of a lost server stay stalled before they end.
inline constexpr std::chrono::milliseconds kServerGrace{2000};
// The first wait before looking for the server again, a quarter longer after each miss up to the
// longest.
inline constexpr std::chrono::milliseconds kFirstRetry{500};
inline constexpr std::chrono::milliseconds kLongestRetry{10000};
// The longest the last Release waits for streams still playing out (their buffers are shorter).
inline constexpr std::chrono::milliseconds kPlayOutWait{1000};

enum class TServerEvent {
    seLost,      // the server went away (text: the server library's reason)
    seGraceOver, // the grace after a loss ended without the server
    seBack,      // the server answers again (after a loss, or after WatchForServer)
};

class TPulseConnection {
public:
    using TListener = std::function<void(TServerEvent event, const std::string& text)>;

    static TPulseConnection& Instance();
    ~TPulseConnection();

    // False when the server cannot be reached.
    bool Acquire();
    void Release();

    // The server's inputs in the order it lists them; empty without a connection.
    std::vector<TSourceEntry> ListSources();
    // The server's outputs in the order it lists them; empty without a connection.
    std::vector<TSinkEntry> ListSinks();
    // Whether the connection is up (false after the server went away).
    bool Alive();
    // True from a loss (or from WatchForServer without a server) until the server answers again.
    bool Down();
    // Changes with every context that got ready: a stream made on an older one is dead.
    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }
    // Why the last failed Acquire could not connect (the server library's text).
    std::string ConnectError();
    // Told once per connection, on the watch thread, when the server goes away; the text is the
    // server library's. Null: nobody.
    void SetLostHandler(std::function<void(const std::string&)> handler);
    // Listeners of the server's comings and goings, told on the watch thread in order. Removing
    // one waits for its running call.
    uint64_t AddListener(TListener listener);
    void RemoveListener(uint64_t id);
    // Without a server now: looks for it as after a loss, so that seBack tells when it appears.
    void WatchForServer();
    // Tests: the grace of the next losses (kServerGrace by default).
    void SetGraceForTest(std::chrono::milliseconds grace) { m_grace.store(grace.count(), std::memory_order_relaxed); }

    // Valid between Acquire and Release, under TPulseLock.
    pa_threaded_mainloop* Mainloop() const { return m_mainloop; }
    pa_context* Context() const { return m_context; }
    // Waits (under TPulseLock) until op is done, then unrefs it.
    void WaitFor(pa_operation* op);
    // Takes over (under TPulseLock) a stream let go of while it plays: what it holds is still to
    // be heard, so it drains in the background and is closed once drained, when its context
    // goes, or by the last Release (which waits at most kPlayOutWait for it). The caller's own
    // release of the stream returns at once, so a card can be freed and made again meanwhile.
    void PlayOut(pa_stream* stream);

private:
    TPulseConnection() = default;
    bool Connect();
    void Disconnect();
    // A new context on the running main loop in place of the dead one (m_lock held).
    bool Reconnect();
    // One look for the server: true when it answers (m_lock taken inside).
    bool TryServer();
    // Makes a context on the main loop and waits until it is ready or failed (main loop lock held).
    bool ConnectContext();
    static void OnContextState(pa_context* context, void* user);
    void ConnectionLost();
    void StartWatch(); // m_watchLock held
    void WatchLoop();
    void Tell(TServerEvent event, const std::string& text);
    static void OnPlayedOut(pa_stream* stream, int success, void* user);
    // Closes the streams still playing out (main loop lock held); the last Release first waits
    // for them to drain.
    void ClosePlayingOut();
    void AwaitPlayingOut();

    std::mutex m_handlerLock;
    std::function<void(const std::string&)> m_lostHandler;
    std::mutex m_listenerLock; // held while telling, so a removal waits for its running call
    std::map<uint64_t, TListener> m_listeners;
    uint64_t m_nextListener = 1;

    bool m_ready = false; // main loop's thread only: the connection was up
    std::mutex m_lock;    // over the user count and the connection's making and ending
    int m_users = 0;
    std::string m_connectError;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int64_t> m_grace{kServerGrace.count()}; // ms
    std::vector<pa_stream*> m_playingOut; // under the main loop's lock

    // The watch thread and what it works on.
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    std::thread m_watch;
    bool m_quit = false;
    bool m_down = false;
    bool m_lostPending = false;
    std::string m_lostText;
};

// The main loop's lock for the scope.
class TPulseLock {
public:
    explicit TPulseLock(TPulseConnection& connection) : m_mainloop(connection.Mainloop()) {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~TPulseLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    TPulseLock(const TPulseLock&) = delete;
    TPulseLock& operator=(const TPulseLock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

} // namespace kestrova::sound::pulse
