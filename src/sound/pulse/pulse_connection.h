#pragma once
// TPulseConnection: the process's one connection to the sound server, a threaded main loop with
// one context. Users hold it with Acquire/Release; the first one connects (to PULSE_SERVER or
// the user's default server), the last release disconnects. Calls into the server take the
// main loop's lock (TPulseLock) and never run on the main loop's own thread.

#include <pulse/pulseaudio.h>

#include <functional>
#include <mutex>
#include <string>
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

class TPulseConnection {
public:
    static TPulseConnection& Instance();

    // False when the server cannot be reached.
    bool Acquire();
    void Release();

    // The server's inputs in the order it lists them; empty without a connection.
    std::vector<TSourceEntry> ListSources();
    // The server's outputs in the order it lists them; empty without a connection.
    std::vector<TSinkEntry> ListSinks();
    // Whether the connection is up (false after the server went away).
    bool Alive();
    // Why the last failed Acquire could not connect (the server library's text).
    std::string ConnectError();
    // Told once per connection, on the main loop's thread, when the server goes away; the text
    // is the server library's. Null: nobody.
    void SetLostHandler(std::function<void(const std::string&)> handler);

    // Valid between Acquire and Release, under TPulseLock.
    pa_threaded_mainloop* Mainloop() const { return m_mainloop; }
    pa_context* Context() const { return m_context; }
    // Waits (under TPulseLock) until op is done, then unrefs it.
    void WaitFor(pa_operation* op);

private:
    TPulseConnection() = default;
    bool Connect();
    void Disconnect();
    static void OnContextState(pa_context* context, void* user);

    void ConnectionLost();

    std::mutex m_handlerLock;
    std::function<void(const std::string&)> m_lostHandler;
    bool m_ready = false; // main loop's thread only: the connection was up
    // What the state callback works on; set before the main loop runs.
    pa_threaded_mainloop* m_mainloopForState = nullptr;
    pa_context* m_contextForState = nullptr;
    std::mutex m_lock; // over the user count and the connection's making and ending
    int m_users = 0;
    std::string m_connectError;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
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
