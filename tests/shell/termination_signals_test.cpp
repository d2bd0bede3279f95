// SIGTERM and SIGINT close a real window through the termination watcher, on the GUI thread and
// without the window's questions; the handlers that were there before come back after it.

#include "core/exceptions.h"
#include "gui_test_support.h"
#include "shell/termination_signals.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {

// Asks before closing (here: refuses and counts the question) unless told to close without.
class TTerminationTestWindow final : public QMainWindow {
public:
    // The flag comes first because close() calls closeEvent before it returns. It stays set from
    // then on.
    void CloseWithoutQuestions() {
        m_withoutQuestions = true;
        close();
    }
    int QuestionsAsked() const { return m_questions; }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (m_withoutQuestions)
            return event->accept();
        ++m_questions;
        event->ignore();
    }

private:
    bool m_withoutQuestions = false;
    int m_questions = 0;
};

// An object of this type may be written from a signal handler. The handler sets it to 1 and
// doesn't count, so it has to be reset before each use.
volatile std::sig_atomic_t g_terminationTestOwnHandlerCalls = 0;
extern "C" void TerminationTestOwnHandler(int) { g_terminationTestOwnHandlerCalls = 1; }

struct TTerminationSignalCase {
    const char* name;
    int signal;
    bool fromOtherThread;
};

// Runs the same test for each signal, raised on the GUI thread or sent from another one.
class TerminationSignalsTest : public ::testing::TestWithParam<TTerminationSignalCase> {};

TEST_P(TerminationSignalsTest, ClosesTheWindowWithoutItsQuestionsOnTheGuiThread) {
    const TTerminationSignalCase& c = GetParam();
    TTerminationTestWindow window;
    window.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
    // A close that asks is refused: the window stays.
    window.close();
    ASSERT_EQ(window.QuestionsAsked(), 1);
    ASSERT_TRUE(window.isVisible());

    int requests = 0;
    bool onGuiThread = false;
    // Declared after the window and the counters its callback uses, so it is destroyed before
    // them.
    TTerminationSignals watcher([&] {
        ++requests;
        onGuiThread = QThread::currentThread() == qApp->thread();
        window.CloseWithoutQuestions();
    });
    // raise() would hit only the calling thread, while kill() addresses the process, so the system
    // chooses the thread that takes the signal.
    if (c.fromOtherThread)
        std::thread([&] { kill(getpid(), c.signal); }).join();
    else
        std::raise(c.signal);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(watcher.LastSignal(), c.signal);
    // Still the one question from the refused close above; the close through the watcher added
    // none.
    EXPECT_EQ(window.QuestionsAsked(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminationSignalsTest,
    ::testing::Values(TTerminationSignalCase{"SigintRaised", SIGINT, false},
                      TTerminationSignalCase{"SigtermRaised", SIGTERM, false},
                      TTerminationSignalCase{"SigtermFromAnotherThread", SIGTERM, true},
                      TTerminationSignalCase{"SigintFromAnotherThread", SIGINT, true}),
    [](const ::testing::TestParamInfo<TTerminationSignalCase>& param) {
        // Becomes part of the test's name, where GoogleTest allows letters, digits and underscores
        // only.
        return std::string(param.param.name);
    });

TEST(TerminationSignalsWatcherTest, SignalsBeforeTheGuiThreadLooksMakeOneRequest) {
    int requests = 0;
    TTerminationSignals watcher([&] { ++requests; });
    // raise() returns after the handler has run, so all three signals are in before the event loop
    // turns. They make one request, and the last one, SIGINT, is what LastSignal() gives.
    std::raise(SIGINT);
    std::raise(SIGTERM);
    std::raise(SIGINT);
    ASSERT_TRUE(ProcessEventsUntil([&] { return requests > 0; }));
    // One more round, in which a second queued request would show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(watcher.LastSignal(), SIGINT);
}

TEST(TerminationSignalsWatcherTest, GivesTheEarlierHandlersBack) {
    struct sigaction own {}, previousInt {}, previousTerm {};
    own.sa_handler = TerminationTestOwnHandler;
    sigemptyset(&own.sa_mask);
    // The handlers found here are kept and put back at the end, so later tests are not affected.
    ASSERT_EQ(sigaction(SIGINT, &own, &previousInt), 0);
    ASSERT_EQ(sigaction(SIGTERM, &own, &previousTerm), 0);
    int requests = 0;
    {
        TTerminationSignals watcher([&] { ++requests; });
        std::raise(SIGTERM);
        EXPECT_TRUE(ProcessEventsUntil([&] { return requests == 1; }));
        // While the watcher lives, its own handler stands in place of this one.
        EXPECT_EQ(g_terminationTestOwnHandlerCalls, 0);
    }
    for (int signal : {SIGINT, SIGTERM}) {
        g_terminationTestOwnHandlerCalls = 0;
        // Were the earlier handler not back, the signal's default action would end the whole test
        // program.
        std::raise(signal);
        EXPECT_EQ(g_terminationTestOwnHandlerCalls, 1) << signal;
    }
    // A signal that still reached the destroyed watcher would raise the count above 1 here.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

TEST(TerminationSignalsWatcherTest, OneWatcherAtATime) {
    int requests = 0;
    TTerminationSignals first([&] { ++requests; });
    // A constructor that throws leaves no object and so no destructor call, which means the
    // refusal must come before anything has been changed.
    EXPECT_THROW(TTerminationSignals second([] {}), ELogicError);
    // The refused one took nothing from the first: a signal still reaches it.
    std::raise(SIGINT);
    EXPECT_TRUE(ProcessEventsUntil([&] { return requests == 1; }));
}

} // namespace
} // namespace kestrova::test
