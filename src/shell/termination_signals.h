#pragma once
// TTerminationSignals: SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal) end the
// program the orderly way. The handler only writes the signal's number into a pipe; a
// QSocketNotifier on the pipe's other end hands it to the GUI thread, which calls the close
// request given at construction (the main window's close without questions), so the windows and
// the engine are torn down in their usual order and the program exits 0.
//
// One watcher at a time: it owns the two signals while it lives and gives the handlers that were
// there before back when it goes. GUI thread only.

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

namespace kestrova {

class TTerminationSignals : public QObject {
public:
    using TCloseRequest = std::function<void()>;

    // Raises ELogicError while another watcher lives, EInOutError when no pipe can be made.
    explicit TTerminationSignals(TCloseRequest closeRequest, QObject* parent = nullptr);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // The signal last handed to the close request; 0 before the first.
    int LastSignal() const { return m_lastSignal; }

private:
    void OnPipeReadable();

    TCloseRequest m_closeRequest;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
    int m_lastSignal = 0;
};

} // namespace kestrova
