#include "core/update_object.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

constexpr TChangeFlags cdA = 1;
constexpr TChangeFlags cdB = 4;

class TSample : public TUpdateObject {
    KESTROVA_CLASS(TSample)
public:
    using TUpdateObject::TUpdateObject;
    void SetNumber(int32_t v) { LockedSetInteger(m_number, v, cdA); }
    void SetTitle(const std::string& v) { LockedSetString(m_title, v, cdB); }
    void SetLevel(double v) { LockedSetDouble(m_level, v, cdA); }
    int32_t Number() { return LockedGetInteger(m_number); }
    void ClearChangeMessage() { SetChangeMessage(""); }
    std::atomic<bool> throwInFinishing{false};

protected:
    void UpdateFinishing() override {
        if (throwInFinishing) throw EMessage("hook failed");
    }

private:
    int32_t m_number = 0;
    std::string m_title;
    double m_level = 0.0;
};
KESTROVA_CLASS_IMPL(TSample)

// An observer owning a default queue, as domain objects do.
class TObserverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        queue = std::make_unique<TDefaultMessageQueue>(TInstanceRef(instance.get()), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        sample = New<TSample>(TInstanceRef(instance.get()));
        queue->Observe(sample.get());
    }
    void TearDown() override {
        queue->StopObserving(sample.get());
        sample.Reset();
        queue.reset();
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TDefaultMessageQueue> queue;
    TRecorder recorder;
    TRef<TSample> sample;
};

TEST_F(TObserverFixture, SettingTheCurrentValuePostsNothing) {
    sample->SetNumber(0);
    sample->SetTitle("");
    sample->SetLevel(0.0);
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 0);
}

TEST_F(TObserverFixture, TwoSettersInOneBracketPostOneChangeWithBothFlags) {
    sample->BeginUpdate();
    sample->SetNumber(5);
    sample->SetTitle("x");
    sample->EndUpdate();
    ASSERT_TRUE(recorder.WaitFor(1));
    Settle();
    auto received = recorder.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "CHANGE");
    ASSERT_EQ(received[0].data.size(), 1u);
    EXPECT_EQ(received[0].data[0].VarType(), TVarType::vtLongWord);
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdA | cdB);
    EXPECT_EQ(received[0].sender, sample->GetObjectID());
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, NestedBracketsNotifyOnlyWhenTheOuterOneEnds) {
    sample->BeginUpdate();
    sample->BeginUpdate();
    sample->SetNumber(1);
    sample->EndUpdate();
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 0);
    sample->EndUpdate();
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, InvalidatePostsForceUpdate) {
    sample->Invalidate();
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Received()[0].data[0].AsInt64(), 134217728);
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, EmptyChangeMessagePostsNothingButStillSteps) {
    sample->ClearChangeMessage();
    sample->SetNumber(3);
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(sample->GetUpdateState(), 1);
}

TEST_F(TObserverFixture, ClosedObjectNeitherHandlesNorPosts) {
    sample->MarkClosed();
    sample->SetNumber(9);
    sample->ProcessMessage(NewMessage("QUERY_UPDATESTATE", 0));
    Settle();
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(TObserverFixture, AHandleAddedTwiceIsRemovedByOneRemoveObserver) {
    queue->Observe(sample.get()); // now twice
    sample->SetNumber(1);
    ASSERT_TRUE(recorder.WaitFor(2));
    queue->StopObserving(sample.get());
    sample->SetNumber(2);
    Settle();
    EXPECT_EQ(recorder.Count(), 2u);
}

TEST_F(TObserverFixture, QueryUpdateStateIsAnswered) {
    sample->SetNumber(1);
    sample->SetNumber(2);
    ASSERT_TRUE(recorder.WaitFor(2));
    sample->ProcessMessage(NewMessage("QUERY_UPDATESTATE", 0));
    ASSERT_TRUE(recorder.WaitFor(3));
    auto last = recorder.Received().back();
    EXPECT_EQ(last.type, "UPDATESTATE");
    EXPECT_EQ(last.data[0].VarType(), TVarType::vtInteger);
    EXPECT_EQ(last.data[0].AsInteger(), 2);
}

TEST(UpdateObject, UpdateStateWrapsToZero) {
    EXPECT_EQ(NextUpdateState(0), 1);
    EXPECT_EQ(NextUpdateState(2147483646), 2147483647);
    EXPECT_EQ(NextUpdateState(2147483647), 0);
}

TEST(UpdateObject, HookThatThrowsInEndUpdateStillReleasesTheLock) {
    auto instance = NewTestInstance();
    auto sample = New<TSample>(TInstanceRef(instance.get()));
    sample->throwInFinishing = true;
    EXPECT_THROW(
        {
            sample->BeginUpdate();
            sample->EndUpdate();
        },
        EMessage);
    sample->throwInFinishing = false;
    std::atomic<bool> gotLock{false};
    std::thread other([&] {
        sample->BeginUpdate();
        gotLock = true;
        sample->EndUpdate();
    });
    other.join();
    EXPECT_TRUE(gotLock);
}

} // namespace
} // namespace kestrova::test
