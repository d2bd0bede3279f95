#include "sound/encode/server.h"

#include "sound/internal/encoder_output.h"
#include "sound/internal/last_error.h"
#include "sound/internal/stream_server_output.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <atomic>
#include <pthread.h>
#include <thread>
#include <vector>

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// Workers beyond the listener cap: they answer the requests over the cap with 503 and serve the
// clients that are still sending their request.
constexpr size_t kStreamServerSpareWorkers = 8;
// A listener whose socket takes nothing for this long is dropped; by then it is a ring behind.
constexpr time_t kStreamServerWriteTimeoutSec = 3;
// The send buffer of a listener's socket (the system doubles it).
constexpr int kStreamServerSendBuffer = 32768;
// What the program writes before the listeners are woken to send it (a quarter second of 128 kbps;
// a slower stream is sent at least every kStreamServerIdleWait).
constexpr uint64_t kStreamServerWakeBytes = 4096;
// How long an idle listener's provider waits before it lets the server look at the socket.
constexpr auto kStreamServerIdleWait = std::chrono::milliseconds(500);
// An Ogg page is at most 27 + 255 + 255 * 255 bytes: more than this without one is no Ogg.
constexpr size_t kStreamServerOggParseLimit = 70000;

thread_local std::string tStreamServerLastReason;

enum class TStreamServerKind { Unknown, Ogg, Plain };

// What the encoder wrote, kept for the listeners: the last bytes in a ring, the Ogg headers and
// the page starts. Listeners wait on it; the writer never waits for them.
class TStreamServerOutput final : public internal::TEncoderOutput {
public:
    TStreamServerOutput(size_t iBuffer, size_t iBurst, std::string iContent)
        : m_ring(std::max<size_t>(iBuffer, 4)), m_burst(std::min(iBurst, m_ring.size())),
          m_content(std::move(iContent)) {}
    ~TStreamServerOutput() override { Shutdown(); }
    TStreamServerOutput(const TStreamServerOutput&) = delete;
    TStreamServerOutput& operator=(const TStreamServerOutput&) = delete;

    // Binds and starts serving; 0 or the error code (the reason kept for the thread).
    int32_t Start(const std::string& iHost, int iPort, uint32_t& oPort, std::string& oReason) {
        m_server.new_task_queue = [] {
            return new httplib::ThreadPool(static_cast<size_t>(kInternalServerMaxListeners) + kStreamServerSpareWorkers);
        };
        // Only SO_REUSEADDR: a port another server listens on must not be shared.
        // The listeners' sockets take the send time-out and buffer from the listening one. The
        // time-out makes a send to a client that reads nothing fail instead of holding its worker
        // for ever; the fixed buffer (many seconds of any stream) keeps the system from queueing
        // megabytes for such a client, so it is found out within seconds.
        m_server.set_socket_options([](socket_t iSocket) {
            const int yes = 1;
            ::setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            const timeval timeout{kStreamServerWriteTimeoutSec, 0};
            ::setsockopt(iSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            const int sendBuffer = kStreamServerSendBuffer;
            ::setsockopt(iSocket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        });
        m_server.set_write_timeout(kStreamServerWriteTimeoutSec, 0);
        m_server.set_keep_alive_max_count(1);
        m_server.Get(".*", [this](const httplib::Request&, httplib::Response& oResponse) { Answer(oResponse); });
        errno = 0;
        int port = iPort;
        if (iPort == 0) {
            port = m_server.bind_to_any_port(iHost);
            if (port < 0) port = 0;
        } else if (!m_server.bind_to_port(iHost, iPort)) {
            port = 0;
        }
        if (port == 0) {
            const int error = errno;
            oReason = error != 0 ? std::strerror(error) : "the port cannot be bound";
            return ERROR_ALREADY;
        }
        m_thread = std::thread([this] {
            m_server.listen_after_bind();
            m_listenEnded.store(true);
        });
        pthread_setname_np(m_thread.native_handle(), "EncoderServer");
        // stop() does nothing before the server runs: wait until it does.
        while (!m_server.is_running() && !m_listenEnded.load()) std::this_thread::yield();
        oPort = static_cast<uint32_t>(port);
        return 0;
    }

    void Shutdown() {
        {
            std::lock_guard guard(m_lock);
            if (m_closed) return;
            m_closed = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    bool Write(const uint8_t* iData, size_t iSize) override {
        bool wake;
        {
            std::lock_guard guard(m_lock);
            if (m_closed) return true;
            const uint64_t start = m_total;
            PutRing(iData, iSize);
            Classify(iData, iSize, start);
            // The listeners are woken once per kStreamServerWakeBytes, not for every block of
            // the program: a hundred threads woken 50 times a second cost more than the encoder.
            wake = start / kStreamServerWakeBytes != m_total / kStreamServerWakeBytes;
        }
        if (wake) m_changed.notify_all();
        return true;
    }
    bool Failed() const override { return false; }

    int32_t Listeners() {
        std::lock_guard guard(m_lock);
        return m_listeners;
    }

private:
    // A listener's place: counted from the answer on, let go with the answer.
    struct TSlot {
        explicit TSlot(TStreamServerOutput& iServer) : server(iServer) {}
        ~TSlot() {
            std::lock_guard guard(server.m_lock);
            --server.m_listeners;
        }
        TStreamServerOutput& server;
        bool started = false;
        std::optional<uint64_t> joinFrom;
        uint64_t position = 0;
    };

    void Answer(httplib::Response& oResponse) {
        std::shared_ptr<TSlot> slot;
        {
            std::lock_guard guard(m_lock);
            if (m_listeners < kInternalServerMaxListeners && !m_closed) {
                ++m_listeners;
                slot = std::make_shared<TSlot>(*this);
            }
        }
        if (!slot) {
            oResponse.status = 503;
            oResponse.set_content("Server full\n", "text/plain");
            return;
        }
        oResponse.set_header("Cache-Control", "no-cache");
        oResponse.set_content_provider(m_content, [this, slot](size_t, httplib::DataSink& ioSink) {
            return Provide(*slot, ioSink);
        });
    }

    // One turn of a listener: waits for new bytes and sends them. False ends the answer.
    bool Provide(TSlot& ioSlot, httplib::DataSink& ioSink) {
        std::vector<uint8_t> chunk;
        {
            std::unique_lock guard(m_lock);
            if (!ioSlot.started) {
                // The burst counts from the moment of the join, not from when a page is whole.
                if (!ioSlot.joinFrom) ioSlot.joinFrom = m_total > m_burst ? m_total - m_burst : 0;
                std::optional<uint64_t> start;
                m_changed.wait_for(guard, kStreamServerIdleWait,
                                   [&] { return m_closed || (start = JoinPoint(*ioSlot.joinFrom)); });
                if (m_closed) return false;
                if (!start) return true;
                if (m_kind == TStreamServerKind::Ogg) chunk = m_oggHeaders;
                ioSlot.position = *start;
                ioSlot.started = true;
            } else {
                m_changed.wait_for(guard, kStreamServerIdleWait, [&] { return m_closed || m_total > ioSlot.position; });
                if (m_closed) return false;
            }
            // Fell a whole ring behind: what it needs next is gone.
            if (m_total - ioSlot.position > m_ring.size()) return false;
            CopyRing(ioSlot.position, m_total, chunk);
            ioSlot.position = m_total;
        }
        if (chunk.empty()) return ioSink.is_writable();
        return ioSink.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }

    // Where a listener that joined when the stream was at iJoinFrom + burst starts, once that can
    // be told: the burst's start, for Ogg the first page at or after it (past the header pages).
    std::optional<uint64_t> JoinPoint(uint64_t iJoinFrom) const {
        if (m_kind == TStreamServerKind::Unknown) return std::nullopt;
        const uint64_t oldest = m_total > m_ring.size() ? m_total - m_ring.size() : 0;
        const uint64_t burstStart = std::max(oldest, iJoinFrom);
        if (m_kind == TStreamServerKind::Plain) return burstStart;
        if (!m_oggHeadersDone) return std::nullopt;
        const uint64_t from = std::max(burstStart, m_oggHeaderEnd);
        for (const uint64_t page : m_pageStarts)
            if (page >= from) return page;
        return std::nullopt;
    }

    void PutRing(const uint8_t* iData, size_t iSize) {
        const size_t size = m_ring.size();
        if (iSize > size) {
            m_total += iSize - size;
            iData += iSize - size;
            iSize = size;
        }
        const size_t at = static_cast<size_t>(m_total % size);
        const size_t first = std::min(iSize, size - at);
        if (iSize == 0) return;
        std::memcpy(m_ring.data() + at, iData, first);
        if (iSize > first) std::memcpy(m_ring.data(), iData + first, iSize - first);
        m_total += iSize;
    }

    void CopyRing(uint64_t iFrom, uint64_t iTo, std::vector<uint8_t>& ioOut) const {
        const size_t size = m_ring.size();
        const size_t count = static_cast<size_t>(iTo - iFrom);
        if (count == 0) return;
        const size_t at = static_cast<size_t>(iFrom % size);
        const size_t first = std::min(count, size - at);
        const size_t base = ioOut.size();
        ioOut.resize(base + count);
        std::memcpy(ioOut.data() + base, m_ring.data() + at, first);
        if (count > first) std::memcpy(ioOut.data() + base + first, m_ring.data(), count - first);
    }

    // Tells Ogg from anything else by the first four bytes; an Ogg stream's pages are followed.
    void Classify(const uint8_t* iData, size_t iSize, uint64_t iStart) {
        if (m_kind == TStreamServerKind::Plain) return;
        if (m_parse.empty()) m_parseStart = iStart;
        m_parse.insert(m_parse.end(), iData, iData + iSize);
        if (m_kind == TStreamServerKind::Unknown) {
            if (m_parse.size() < 4) return;
            m_kind = std::memcmp(m_parse.data(), "OggS", 4) == 0 ? TStreamServerKind::Ogg : TStreamServerKind::Plain;
            if (m_kind == TStreamServerKind::Plain) {
                m_parse.clear();
                m_parse.shrink_to_fit();
                return;
            }
        }
        ParseOggPages();
    }

    void ParseOggPages() {
        size_t at = 0;
        while (m_parse.size() - at >= 27) {
            if (std::memcmp(m_parse.data() + at, "OggS", 4) != 0) {
                ++at; // lost sync: look for the next capture pattern
                continue;
            }
            const size_t segments = m_parse[at + 26];
            if (m_parse.size() - at < 27 + segments) break;
            size_t body = 0;
            for (size_t s = 0; s < segments; ++s) body += m_parse[at + 27 + s];
            const size_t pageSize = 27 + segments + body;
            if (m_parse.size() - at < pageSize) break;
            const uint64_t pageStart = m_parseStart + at;
            uint64_t granule = 0;
            for (int b = 7; b >= 0; --b) granule = (granule << 8) | m_parse[at + 6 + static_cast<size_t>(b)];
            if (!m_oggHeadersDone && granule == 0) {
                m_oggHeaders.insert(m_oggHeaders.end(), m_parse.begin() + static_cast<std::ptrdiff_t>(at),
                                    m_parse.begin() + static_cast<std::ptrdiff_t>(at + pageSize));
            } else {
                if (!m_oggHeadersDone) {
                    m_oggHeadersDone = true;
                    m_oggHeaderEnd = pageStart;
                }
                m_pageStarts.push_back(pageStart);
            }
            at += pageSize;
        }
        m_parse.erase(m_parse.begin(), m_parse.begin() + static_cast<std::ptrdiff_t>(at));
        m_parseStart += at;
        if (m_parse.size() > kStreamServerOggParseLimit) {
            m_parseStart += m_parse.size();
            m_parse.clear();
        }
        const uint64_t oldest = m_total > m_ring.size() ? m_total - m_ring.size() : 0;
        while (!m_pageStarts.empty() && m_pageStarts.front() < oldest) m_pageStarts.pop_front();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_ring;
    const size_t m_burst;
    const std::string m_content;
    uint64_t m_total = 0;
    bool m_closed = false;
    int32_t m_listeners = 0;

    TStreamServerKind m_kind = TStreamServerKind::Unknown;
    std::vector<uint8_t> m_parse; // bytes not yet parsed into whole pages
    uint64_t m_parseStart = 0;    // stream offset of m_parse's first byte
    std::vector<uint8_t> m_oggHeaders;
    bool m_oggHeadersDone = false;
    uint64_t m_oggHeaderEnd = 0;
    std::deque<uint64_t> m_pageStarts;

    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
};

} // namespace

namespace internal {

std::shared_ptr<TEncoderOutput> StartStreamServer(const std::string& iHost, int iPort, size_t iBuffer, size_t iBurst,
                                                  const std::string& iContent, uint32_t& oPort, int32_t& oError,
                                                  std::string& oReason) {
    auto server = std::make_shared<TStreamServerOutput>(iBuffer, iBurst, iContent);
    oError = server->Start(iHost, iPort, oPort, oReason);
    return oError == 0 ? server : nullptr;
}

int32_t StreamServerListeners(const std::shared_ptr<TEncoderOutput>& iOutput) {
    auto server = std::dynamic_pointer_cast<TStreamServerOutput>(iOutput);
    return server ? server->Listeners() : 0;
}

} // namespace internal

uint32_t Encode_ServerInit(HENCODE handle, const std::string& address, uint32_t buffer, uint32_t burst,
                           uint32_t /*flags*/, const std::string& content) {
    tStreamServerLastReason.clear();
    if (Encode_IsActive(handle) != ACTIVE_PLAYING && ErrorGetCode() == ERROR_HANDLE) return 0;
    if (internal::EncoderOutputOf(handle)) {
        tStreamServerLastReason = "the encoder already sends its output elsewhere";
        return Fail(ERROR_ALREADY, 0u);
    }
    const size_t colon = address.rfind(':');
    const std::string portText = colon == std::string::npos ? "" : address.substr(colon + 1);
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535)
        return Fail(ERROR_ILLPARAM, 0u);
    std::string host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    uint32_t port = 0;
    int32_t error = 0;
    auto server = internal::StartStreamServer(host, std::stoi(portText), buffer, burst,
                                              content.empty() ? "application/octet-stream" : content, port, error,
                                              tStreamServerLastReason);
    if (!server) return Fail(error, 0u);
    if (!internal::AttachEncoderOutput(handle, server)) return 0;
    return Succeed(port);
}

std::string Encode_ServerLastReason() { return tStreamServerLastReason; }

int32_t Encode_ServerListenerCount(HENCODE handle) {
    return internal::StreamServerListeners(internal::EncoderOutputOf(handle));
}

} // namespace kestrova::sound
