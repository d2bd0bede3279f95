/*
 * Carries SIGTERM and SIGINT from a signal handler into the Qt event loop through a pipe. The
 * handler may interrupt any code, so it keeps to an atomic load and write; the close request runs
 * later, from OnPipeReadable. The constructor has the pipe ready before it installs the handlers,
 * and the destructor takes the handlers away before it closes the pipe.
 */
#include "shell/termination_signals.h"

#include "core/exceptions.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The pipe's writing end while a watcher lives, else -1; the handler reads nothing else.
std::atomic<int> g_terminationWriteEnd{-1};
// A lock inside the handler could deadlock if the signal interrupted its holder.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void TerminationSignalHandler(int signal) {
    // write may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    const int fd = g_terminationWriteEnd.load();
    if (fd >= 0) {
        const char number = static_cast<char>(signal);
        // Non-blocking: with the pipe full a request is waiting already, and this one adds nothing.
        [[maybe_unused]] ssize_t written = write(fd, &number, 1);
    }
    errno = savedErrno;
}

void InstallTerminationHandler(int signal, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = TerminationSignalHandler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous);
}

} // namespace

TTerminationSignals::TTerminationSignals(TCloseRequest closeRequest, QObject* parent)
    : QObject(parent), m_closeRequest(std::move(closeRequest)) {
    if (g_terminationWriteEnd.load() >= 0)
        throw ELogicError("Only one watcher of the termination signals may live at a time");
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EInOutError(std::string("Cannot watch the termination signals: ") +
                          std::strerror(errno));
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnPipeReadable(); });
    // Stored before the handlers are installed: a signal arriving in between would find -1 and be
    // lost.
    g_terminationWriteEnd.store(m_writeEnd);
    InstallTerminationHandler(SIGTERM, m_previousTerm);
    InstallTerminationHandler(SIGINT, m_previousInt);
}

TTerminationSignals::~TTerminationSignals() {
    // The former handlers come back first, so that no new signal writes to a descriptor already
    // closed.
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    g_terminationWriteEnd.store(-1);
    // The notifier must stop watching before its descriptor is closed.
    delete m_notifier;
    close(m_writeEnd);
    close(m_readEnd);
}

void TTerminationSignals::OnPipeReadable() {
    // Several signals before the GUI thread came here make one request.
    char numbers[64];
    ssize_t count;
    int last = 0;
    // The non-blocking read ends the loop once the pipe is empty. SIGINT (2) followed by SIGTERM
    // (15) leaves last at 15 and makes one request.
    while ((count = read(m_readEnd, numbers, sizeof numbers)) > 0)
        last = numbers[count - 1];
    if (last == 0)
        return;
    m_lastSignal = last;
    if (m_closeRequest)
        m_closeRequest();
}

} // namespace kestrova
