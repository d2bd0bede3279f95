#include "sound/pulse/pulse_connection.h"

namespace kestrova::sound::pulse {

TPulseConnection& TPulseConnection::Instance() {
    static TPulseConnection connection;
    return connection;
}

bool TPulseConnection::Acquire() {
    std::lock_guard guard(m_lock);
    if (m_users == 0 && !Connect()) return false;
    ++m_users;
    return true;
}

void TPulseConnection::Release() {
    std::lock_guard guard(m_lock);
    if (m_users == 0) return;
    if (--m_users == 0) Disconnect();
}

void TPulseConnection::OnContextState(pa_context* context, void* user) {
    auto* self = static_cast<TPulseConnection*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) self->m_ready = true;
    if (!PA_CONTEXT_IS_GOOD(state) && self->m_ready) {
        self->m_ready = false;
        self->ConnectionLost();
    }
    pa_threaded_mainloop_signal(self->m_mainloopForState, 0);
}

void TPulseConnection::SetLostHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(m_handlerLock);
    m_lostHandler = std::move(handler);
}

void TPulseConnection::ConnectionLost() {
    const char* text = pa_strerror(pa_context_errno(m_contextForState));
    std::lock_guard guard(m_handlerLock);
    if (m_lostHandler) m_lostHandler(text ? text : "");
}

bool TPulseConnection::Connect() {
    m_connectError.clear();
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Kestrova");
    if (!m_context) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        return false;
    }
    m_mainloopForState = m_mainloop;
    m_contextForState = m_context;
    m_ready = false;
    pa_context_set_state_callback(m_context, &OnContextState, this);
    bool ready = false;
    // A null server is libpulse's own choice: PULSE_SERVER, else the user's default server.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
        pa_threaded_mainloop_start(m_mainloop) >= 0) {
        pa_threaded_mainloop_lock(m_mainloop);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(m_mainloop);
        }
        pa_threaded_mainloop_unlock(m_mainloop);
    }
    if (!ready) {
        const char* text = pa_strerror(pa_context_errno(m_context));
        m_connectError = text ? text : "";
        Disconnect();
    }
    return ready;
}

std::string TPulseConnection::ConnectError() {
    std::lock_guard guard(m_lock);
    return m_connectError;
}

void TPulseConnection::Disconnect() {
    if (m_mainloop) pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}

void TPulseConnection::WaitFor(pa_operation* op) {
    if (!op) return;
    // The operation's own state change wakes us, whatever its callbacks signal or not.
    pa_operation_set_state_callback(
        op, [](pa_operation*, void* user) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0); },
        m_mainloop);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_mainloop);
    pa_operation_unref(op);
}

namespace {

struct TSourceListing {
    pa_threaded_mainloop* mainloop;
    std::vector<TSourceEntry> entries;
};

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

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* listing = static_cast<TSinkListing*>(user);
    if (eol == 0 && info)
        listing->entries.push_back(
            {info->name ? info->name : "", info->description ? info->description : "", info->channel_map});
    else
        pa_threaded_mainloop_signal(listing->mainloop, 0);
}

} // namespace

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
    WaitFor(pa_context_get_source_info_list(m_context, &OnSourceInfo, &listing));
    pa_threaded_mainloop_unlock(m_mainloop);
    return listing.entries;
}

} // namespace kestrova::sound::pulse
