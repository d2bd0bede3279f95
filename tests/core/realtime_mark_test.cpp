// The real-time mark: our locks, message posts and stream reads report themselves on a marked
// thread, and only there; a debug build aborts on them.
#include "core/base_message.h"
#include "core/memory_stream.h"
#include "core/message_dispatcher.h"
#include "core/mutex.h"
#include "core/realtime_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {
namespace {

std::vector<std::string> g_reported; // written by the one marked thread of a test, read after it

void Record(const char* what) { g_reported.emplace_back(what); }

class RealTimeMark : public ::testing::Test {
protected:
    void SetUp() override {
        g_reported.clear();
        m_previous = SetRealTimeViolationHandler(&Record);
        m_stream = TRef<TMemoryStream>(new TMemoryStream());
        m_stream->Write("abcd", 4);
        m_stream->Seek(0, TSeekOrigin::soBeginning);
        m_queue = m_dispatcher.CreateQueue([](const TMessageRef&) {}, false);
    }
    void TearDown() override {
        m_dispatcher.DeleteQueue(m_queue);
        SetRealTimeViolationHandler(m_previous);
    }
    // Takes a TMutex, a TRWMutex, posts a message and reads the stream on a thread of its own.
    void CallEachOnAThread(bool marked) {
        std::thread([&] {
            SetCurrentThreadRealTime(marked);
            {
                TMutex mutex;
                TWriteLock lock(&mutex);
            }
            {
                TRWMutex mutex;
                TReadLock lock(&mutex);
            }
            m_dispatcher.PostMessage(m_queue, NewMessage("RT", 1));
            char byte = 0;
            m_stream->Read(&byte, 1);
            SetCurrentThreadRealTime(false);
        }).join();
    }

    TRealTimeViolationHandler m_previous = nullptr;
    TRef<TMemoryStream> m_stream;
    TMessageDispatcher m_dispatcher;
    TMessageHandle m_queue = 0;
};

TEST_F(RealTimeMark, EachGuardedCallReportsItselfOnAMarkedThreadOnly) {
    CallEachOnAThread(false);
    EXPECT_TRUE(g_reported.empty()) << "an ordinary thread may wait";
    CallEachOnAThread(true);
    EXPECT_EQ(g_reported, (std::vector<std::string>{"TMutex", "TRWMutex", "PostMessage", "IStream.Read"}));
    EXPECT_FALSE(CurrentThreadIsRealTime()) << "the mark is the thread's own";
}

#ifndef NDEBUG
TEST(RealTimeMarkDeathTest, ADebugBuildAbortsOnALockTakenOnAMarkedThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetRealTimeViolationHandler(nullptr);
            SetCurrentThreadRealTime(true);
            TMutex mutex;
            mutex.BeginWrite();
        },
        "TMutex called on a real-time thread");
}
#endif

} // namespace
} // namespace kestrova::test
