#pragma once
// A streaming server's stand-in on 127.0.0.1 for the cast tests: a thread accepts connections on
// one or more ports, keeps what each connection sends, and answers as the test's procedure says
// (a login's answer, an admin page), closing the connection when told. What the stub received
// is what a real server would have read: the tests look for injected lines and passwords there.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

class TCastStubServer {
public:
    struct TConnection {
        int listenerIndex = 0; // which of the ports it came in on
        std::string received;  // everything it sent so far
        size_t answered = 0;   // answers given so far
        bool close = false;    // set by the procedure: close after the answer
        bool closed = false;   // the peer or the stub closed it
    };
    // Called after every read with the connection; the text to send now (empty: nothing).
    using TAnswer = std::function<std::string(TConnection&)>;

    // Listens on count adjacent ports (the first one free with the others free too).
    explicit TCastStubServer(TAnswer answer, int count = 1) : m_answer(std::move(answer)) {
        for (int attempt = 0; attempt < 50 && m_listeners.empty(); ++attempt) {
            std::vector<int> sockets;
            int first = 0;
            for (int k = 0; k < count; ++k) {
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int one = 1;
                ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(static_cast<uint16_t>(k == 0 ? 0 : first + k));
                if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0) {
                    ::close(s);
                    break;
                }
                if (k == 0) {
                    socklen_t length = sizeof address;
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
                    first = ntohs(address.sin_port);
                }
                sockets.push_back(s);
            }
            if (static_cast<int>(sockets.size()) == count) {
                m_listeners = sockets;
                m_port = first;
            } else {
                for (int s : sockets) ::close(s);
            }
        }
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }
    ~TCastStubServer() {
        m_stop = true;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
        for (int s : m_listeners) ::close(s);
        for (int fd : m_sockets)
            if (fd >= 0) ::close(fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    TCastStubServer(const TCastStubServer&) = delete;
    TCastStubServer& operator=(const TCastStubServer&) = delete;

    int Port() const { return m_port; }
    std::vector<TConnection> Connections() {
        std::lock_guard guard(m_lock);
        return m_connections;
    }
    // Everything received on the connections of one port, joined.
    std::string ReceivedOn(int listenerIndex) {
        std::string all;
        for (const TConnection& c : Connections())
            if (c.listenerIndex == listenerIndex) all += c.received;
        return all;
    }

private:
    void Run() {
        std::vector<char> buffer(65536);
        while (!m_stop) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            for (int s : m_listeners) fds.push_back({s, POLLIN, 0});
            std::vector<size_t> which;
            for (size_t i = 0; i < m_sockets.size(); ++i)
                if (m_sockets[i] >= 0) {
                    fds.push_back({m_sockets[i], POLLIN, 0});
                    which.push_back(i);
                }
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            for (size_t k = 0; k < m_listeners.size(); ++k)
                if (fds[1 + k].revents & POLLIN) {
                    const int fd = ::accept4(m_listeners[k], nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd < 0) continue;
                    std::lock_guard guard(m_lock);
                    m_sockets.push_back(fd);
                    TConnection connection;
                    connection.listenerIndex = static_cast<int>(k);
                    m_connections.push_back(connection);
                }
            for (size_t j = 0; j < which.size(); ++j) {
                const pollfd& p = fds[1 + m_listeners.size() + j];
                if (p.revents == 0) continue;
                const size_t i = which[j];
                const ssize_t n = ::recv(m_sockets[i], buffer.data(), buffer.size(), 0);
                std::string reply;
                bool close = n <= 0;
                {
                    std::lock_guard guard(m_lock);
                    TConnection& c = m_connections[i];
                    if (n > 0) {
                        c.received.append(buffer.data(), static_cast<size_t>(n));
                        reply = m_answer(c);
                        if (!reply.empty()) ++c.answered;
                        close = c.close;
                    }
                    if (close) c.closed = true;
                }
                if (!reply.empty()) {
                    [[maybe_unused]] const ssize_t sent = ::send(m_sockets[i], reply.data(), reply.size(), MSG_NOSIGNAL);
                }
                if (close) {
                    ::close(m_sockets[i]);
                    m_sockets[i] = -1;
                }
            }
        }
    }

    TAnswer m_answer;
    std::vector<int> m_listeners;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<int> m_sockets;             // by connection; -1 once closed
    std::vector<TConnection> m_connections; // by connection
    std::thread m_thread;
};

} // namespace kestrova::test
