#include "sound/encode/cast.h"

#include "core/base64.h"
#include "core/net/curl_transfer.h"
#include "core/number_text.h"
#include "core/utf8.h"
#include "sound/internal/encoder_output.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;
using TCastClock = std::chrono::steady_clock;

// Output queued for a server that takes it slower than the program writes: past this the cast
// counts as failed (a listener would hear old audio anyway).
constexpr size_t kCastQueueLimit = 2 * 1024 * 1024;
// Titles from tags are outside input: no longer than this.
constexpr size_t kCastTitleLimit = 1024;
// The longest answer line of a login we read.
constexpr size_t kCastAnswerLimit = 4096;

enum class TCastProtocol { Icecast, Shoutcast };

// The parts of a server text.
struct TCastServer {
    TCastProtocol protocol = TCastProtocol::Icecast;
    std::string host;
    int port = 0;
    std::string mount;    // Icecast: the path, "/" at least
    std::string streamID; // Shoutcast: empty for none
    // host:port as a URL has it.
    std::string Authority() const {
        const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        return h + ":" + std::to_string(port);
    }
};

std::optional<TCastServer> ParseCastServer(const std::string& iServer) {
    TCastServer server;
    std::string hostPort = iServer;
    if (const size_t slash = iServer.find('/'); slash != std::string::npos) {
        server.protocol = TCastProtocol::Icecast;
        hostPort = iServer.substr(0, slash);
        server.mount = iServer.substr(slash);
    } else {
        server.protocol = TCastProtocol::Shoutcast;
        if (const size_t comma = iServer.find(','); comma != std::string::npos) {
            hostPort = iServer.substr(0, comma);
            server.streamID = iServer.substr(comma + 1);
        }
    }
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    server.host = hostPort.substr(0, colon);
    if (server.host.size() > 2 && server.host.front() == '[' && server.host.back() == ']')
        server.host = server.host.substr(1, server.host.size() - 2);
    const std::string portText = hostPort.substr(colon + 1);
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    server.port = std::stoi(portText);
    if (server.port < 1 || server.port > 65535) return std::nullopt;
    // A Shoutcast source logs in on the port above the listeners' one.
    if (server.protocol == TCastProtocol::Shoutcast && server.port == 65535) return std::nullopt;
    if (CastCleanText(server.mount) != server.mount || CastCleanText(server.streamID) != server.streamID ||
        server.mount.find(' ') != std::string::npos)
        return std::nullopt;
    return server;
}

int CastMsLeft(TCastClock::time_point iDeadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(iDeadline - TCastClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Connects within the time-out; the socket (blocking again) or -1 with the error code.
int CastConnect(const TCastServer& iServer, int iTimeoutMs, int32_t& oError) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    oError = ERROR_NONET;
    if (::getaddrinfo(iServer.host.c_str(), std::to_string(iServer.port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    const auto deadline = TCastClock::now() + std::chrono::milliseconds(iTimeoutMs);
    int result = -1;
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            while ((ready = ::poll(&p, 1, CastMsLeft(deadline))) < 0 && errno == EINTR) {
            }
            if (ready == 0) {
                oError = ERROR_TIMEOUT;
                ::close(fd);
                break;
            }
            int soError = 0;
            socklen_t length = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            rc = soError == 0 ? 0 : -1;
        }
        if (rc != 0) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        result = fd;
    }
    ::freeaddrinfo(found);
    if (result >= 0) {
        const int one = 1;
        ::setsockopt(result, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A server that takes nothing for this long fails the send instead of holding it.
        timeval sendTimeout{iTimeoutMs / 1000, (iTimeoutMs % 1000) * 1000};
        ::setsockopt(result, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    }
    return result;
}

bool CastSendAll(int iFd, const char* iData, size_t iSize) {
    while (iSize > 0) {
        const ssize_t n = ::send(iFd, iData, iSize, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        iData += n;
        iSize -= static_cast<size_t>(n);
    }
    return true;
}

// The server's first answer line, without its line end. Error 40 when none came in time; an
// empty optional with error 0 when the server closed the connection first.
std::optional<std::string> CastReadLine(int iFd, TCastClock::time_point iDeadline, int32_t& oError) {
    std::string line;
    oError = 0;
    while (line.size() < kCastAnswerLimit) {
        pollfd p{iFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, CastMsLeft(iDeadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            oError = ERROR_TIMEOUT;
            return std::nullopt;
        }
        // One byte at a time: what follows the line is none of the login's business.
        char c;
        const ssize_t n = ::recv(iFd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

// One "name: value" line, or nothing when the value is empty and iKeepEmpty is false.
std::string CastHeader(const std::string& iName, const std::string& iSeparator, std::string_view iValue,
                       bool iKeepEmpty = false) {
    const std::string value = CastCleanText(iValue);
    if (value.empty() && !iKeepEmpty) return {};
    return iName + iSeparator + value + "\r\n";
}

// The caller's extra lines, each "name:value" with a plain name; anything else is left out.
std::string CastExtraHeaders(const std::string& iHeaders, const std::string& iSeparator) {
    std::string out;
    size_t start = 0;
    while (start < iHeaders.size()) {
        size_t end = iHeaders.find('\n', start);
        if (end == std::string::npos) end = iHeaders.size();
        std::string line = iHeaders.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::string name = line.substr(0, colon);
        if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
            continue;
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        out += CastHeader(name, iSeparator, value, true);
    }
    return out;
}

struct TCastLogin {
    std::string password;
    std::string content;
    std::string name;
    std::string url;
    std::string genre;
    std::string description;
    std::string headers;
    uint32_t bitrate = 0;
    bool isPublic = false;
};

// Logs in on a connected socket; 0 or the error code.
int32_t CastIcecastLogin(int iFd, const TCastServer& iServer, const TCastLogin& iLogin,
                         TCastClock::time_point iDeadline) {
    std::string request = "PUT " + iServer.mount + " HTTP/1.1\r\n";
    request += "Host: " + iServer.Authority() + "\r\n";
    request += CastHeader("User-Agent", ": ", GetConfigPtr(CONFIG_NET_AGENT));
    request += "Authorization: Basic " + EncodeBase64("source:" + iLogin.password) + "\r\n";
    request += CastHeader("Content-Type", ": ", iLogin.content);
    request += CastHeader("ice-name", ": ", iLogin.name);
    request += CastHeader("ice-url", ": ", iLogin.url);
    request += CastHeader("ice-genre", ": ", iLogin.genre);
    request += CastHeader("ice-description", ": ", iLogin.description);
    request += "ice-bitrate: " + std::to_string(iLogin.bitrate) + "\r\n";
    request += "ice-audio-info: bitrate=" + std::to_string(iLogin.bitrate) + "\r\n";
    request += std::string("ice-public: ") + (iLogin.isPublic ? "1" : "0") + "\r\n";
    request += CastExtraHeaders(iLogin.headers, ": ");
    request += "Expect: 100-continue\r\n\r\n";
    if (!CastSendAll(iFd, request.data(), request.size())) return ERROR_NONET;
    int32_t error = 0;
    const std::optional<std::string> status = CastReadLine(iFd, iDeadline, error);
    if (!status) return error != 0 ? error : ERROR_UNKNOWN;
    // "HTTP/1.1 100 Continue": go on; 200 from a server that does not wait for the body too.
    const size_t blank = status->find(' ');
    const std::string code = blank == std::string::npos ? "" : status->substr(blank + 1, 3);
    if (status->rfind("HTTP/", 0) != 0) return ERROR_UNKNOWN;
    if (code == "100" || code == "200") return 0;
    if (code == "401" || code == "403") return ERROR_CAST_DENIED;
    return ERROR_UNKNOWN;
}

int32_t CastShoutcastLogin(int iFd, const TCastServer& iServer, const TCastLogin& iLogin,
                           TCastClock::time_point iDeadline) {
    std::string password = iLogin.password;
    if (!iServer.streamID.empty()) password += ":#" + iServer.streamID;
    // The password is one line: a line end in it would start the headers.
    password = CastCleanText(password) + "\r\n";
    if (!CastSendAll(iFd, password.data(), password.size())) return ERROR_NONET;
    int32_t error = 0;
    const std::optional<std::string> answer = CastReadLine(iFd, iDeadline, error);
    // A wrong password is answered "invalid password", or the connection is closed.
    if (!answer) return error != 0 ? error : ERROR_CAST_DENIED;
    if (answer->rfind("OK", 0) != 0) return ERROR_CAST_DENIED;
    std::string headers;
    headers += CastHeader("icy-name", ":", iLogin.name, true);
    headers += CastHeader("icy-genre", ":", iLogin.genre, true);
    headers += CastHeader("icy-url", ":", iLogin.url, true);
    headers += std::string("icy-pub:") + (iLogin.isPublic ? "1" : "0") + "\r\n";
    headers += "icy-br:" + std::to_string(iLogin.bitrate) + "\r\n";
    headers += CastExtraHeaders(iLogin.headers, ":");
    headers += CastHeader("content-type", ":", iLogin.content, true);
    headers += "\r\n";
    return CastSendAll(iFd, headers.data(), headers.size()) ? 0 : ERROR_NONET;
}

// The text in Windows-1252; a character the code page lacks becomes "?".
std::string CastUtf8ToCp1252(std::string_view iText) {
    static const std::map<char32_t, char> upper = [] {
        std::map<char32_t, char> table;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
            size_t at = 0;
            char32_t codePoint = 0;
            if (DecodeUtf8(utf8, at, codePoint)) table.emplace(codePoint, static_cast<char>(byte));
        }
        return table;
    }();
    std::string out;
    for (size_t at = 0; at < iText.size();) {
        char32_t codePoint = 0;
        if (!DecodeUtf8(iText, at, codePoint)) {
            out += '?';
            continue;
        }
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
            continue;
        }
        const auto found = upper.find(codePoint);
        out += found == upper.end() ? '?' : found->second;
    }
    return out;
}

// The cast's sender: a thread of its own sends the program's output and the titles, so that
// neither the encoder's reader nor a title's caller waits for the server.
class TCastSender : public internal::TEncoderOutput {
public:
    TCastSender(int iFd, TCastServer iServer, std::string iPassword)
        : m_fd(iFd), m_server(std::move(iServer)), m_password(std::move(iPassword)) {
        m_thread = std::thread([this] { Run(); });
        pthread_setname_np(m_thread.native_handle(), "EncoderCastSend");
    }
    ~TCastSender() override {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        // Frees a send blocked on a server that takes nothing.
        ::shutdown(m_fd, SHUT_RDWR);
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        ::close(m_fd);
    }
    TCastSender(const TCastSender&) = delete;
    TCastSender& operator=(const TCastSender&) = delete;

    bool Write(const uint8_t* iData, size_t iSize) override {
        std::lock_guard guard(m_lock);
        if (m_failed.load(std::memory_order_acquire)) return false;
        if (m_queued + iSize > kCastQueueLimit) {
            m_failed.store(true, std::memory_order_release);
            m_wake.notify_all();
            return false;
        }
        m_queue.emplace_back(iData, iData + iSize);
        m_queued += iSize;
        m_wake.notify_all();
        return true;
    }
    bool Failed() const override { return m_failed.load(std::memory_order_acquire); }

    void SetTitle(std::string iTitle, std::string iURL) {
        std::lock_guard guard(m_lock);
        m_title = std::make_pair(std::move(iTitle), std::move(iURL));
        m_wake.notify_all();
    }

private:
    void Run() {
        std::unique_lock guard(m_lock);
        while (true) {
            m_wake.wait(guard, [&] { return m_stop || !m_queue.empty() || m_title || Failed(); });
            if (m_stop) return;
            if (m_title) {
                const auto [title, url] = *m_title;
                m_title.reset();
                guard.unlock();
                SendTitle(title, url);
                guard.lock();
                continue;
            }
            if (Failed()) {
                // Nothing more goes to the server; titles are dropped with the cast.
                m_queue.clear();
                m_queued = 0;
                m_wake.wait(guard, [&] { return m_stop; });
                return;
            }
            std::vector<uint8_t> block = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= block.size();
            guard.unlock();
            const bool sent = CastSendAll(m_fd, reinterpret_cast<const char*>(block.data()), block.size());
            guard.lock();
            if (!sent) m_failed.store(true, std::memory_order_release);
        }
    }

    // A title update is a request of its own to the server's admin page; its URL carries the
    // password (Shoutcast's protocol wants it in the query), so it is never shown anywhere.
    void SendTitle(const std::string& iTitle, const std::string& iURL) {
        std::string request;
        if (m_server.protocol == TCastProtocol::Icecast) {
            request = "http://source:" + URLEncode(m_password) + "@" + m_server.Authority() +
                      "/admin/metadata?mode=updinfo&charset=UTF-8&mount=" + URLEncode(m_server.mount) +
                      "&song=" + URLEncode(iTitle);
        } else {
            // Shoutcast servers read the title as an 8-bit text of the Windows code page.
            request = "http://" + m_server.Authority() + "/admin.cgi?mode=updinfo&pass=" + URLEncode(m_password) +
                      "&song=" + URLEncode(CastUtf8ToCp1252(iTitle));
            if (!m_server.streamID.empty()) request += "&sid=" + URLEncode(m_server.streamID);
        }
        if (!iURL.empty()) request += "&url=" + URLEncode(iURL);
        // The program's one HTTP route, bounded by the layer's network time-out so that a
        // silent admin page never holds the end of the cast for long.
        TCurlTransferOptions options;
        options.timeoutMs = static_cast<int32_t>(std::max<uint32_t>(1, GetConfig(CONFIG_NET_TIMEOUT)));
        options.userAgent = GetConfigPtr(CONFIG_NET_AGENT);
        options.anyAuth = true;
        options.maxSize = 65536;
        // A title the server did not take leaves the stream as it is; the next one tries again.
        RunCurlTransfer(request, options, [](const char*, size_t) { return true; });
    }

    const int m_fd;
    const TCastServer m_server;
    const std::string m_password;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<uint8_t>> m_queue;
    size_t m_queued = 0;
    std::optional<std::pair<std::string, std::string>> m_title;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

} // namespace

std::string CastCleanText(std::string_view text, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    if (out.size() > maxBytes) {
        size_t cut = maxBytes;
        // Back to the start of the character the cut falls in.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

bool Encode_CastInit(HENCODE handle, const std::string& server, const std::string& password,
                     const std::string& content, const std::string& name, const std::string& url,
                     const std::string& genre, const std::string& description, const std::string& headers,
                     uint32_t bitrate, bool isPublic) {
    if (Encode_IsActive(handle) != ACTIVE_PLAYING && ErrorGetCode() == ERROR_HANDLE) return false;
    if (internal::EncoderOutputOf(handle)) return Fail(ERROR_ALREADY, false);
    std::optional<TCastServer> target = ParseCastServer(server);
    if (!target) return Fail(ERROR_ILLPARAM, false);
    TCastServer connectTo = *target;
    if (connectTo.protocol == TCastProtocol::Shoutcast) ++connectTo.port;
    const int timeoutMs = static_cast<int>(std::max<uint32_t>(1, GetConfig(CONFIG_NET_TIMEOUT)));
    int32_t error = 0;
    const int fd = CastConnect(connectTo, timeoutMs, error);
    if (fd < 0) return Fail(error, false);
    const TCastLogin login{password, content, name, url, genre, description, headers, bitrate, isPublic};
    const auto deadline = TCastClock::now() + std::chrono::milliseconds(timeoutMs);
    error = target->protocol == TCastProtocol::Icecast ? CastIcecastLogin(fd, *target, login, deadline)
                                                       : CastShoutcastLogin(fd, *target, login, deadline);
    if (error != 0) {
        ::close(fd);
        return Fail(error, false);
    }
    auto sender = std::make_shared<TCastSender>(fd, *target, password);
    if (!internal::AttachEncoderOutput(handle, sender)) return false;
    return Succeed(true);
}

bool Encode_CastSetTitle(HENCODE handle, const std::string& title, const std::string& url) {
    auto sender = std::dynamic_pointer_cast<TCastSender>(internal::EncoderOutputOf(handle));
    if (!sender) return Fail(ERROR_HANDLE, false);
    sender->SetTitle(CastCleanText(title, kCastTitleLimit), CastCleanText(url, kCastTitleLimit));
    return Succeed(true);
}

} // namespace kestrova::sound
