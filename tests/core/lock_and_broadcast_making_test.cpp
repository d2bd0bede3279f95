// Objects made to share a lock take it when they are constructed, and only they: what they make
// meanwhile, and what the thread makes next, gets a lock of its own. A change nobody observes
// still reaches a queue that takes broadcasts, and the dispatcher knows whether any queue does.

#include "core/message_dispatcher.h"
#include "core/update_object.h"
#include "support/message_recorder.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kestrova::test {
namespace {

class TLbPlain : public TUpdateObject {
    KESTROVA_CLASS(TLbPlain)
public:
    using TUpdateObject::TUpdateObject;
    // Passes cdAll on every call, and the last test relies on such a change reaching a queue that
    // never observes the object.
    void SetNumber(int32_t v) { LockedSetInteger(m_number, v, cdAll); }

private:
    // Starts at 0, so the 5 set in the last test is a real change of value and not a repeat.
    int32_t m_number = 0;
};
KESTROVA_CLASS_IMPL(TLbPlain)

// Makes one object of its own, and one sharing iInnerLock, while it is constructed.
class TLbMaker : public TUpdateObject {
    KESTROVA_CLASS(TLbMaker)
public:
    // The base class is constructed first, then ownLockMadeInside by plain New, all while the
    // NewWithSharedLock call for this object is still running. A shared lock still on offer at
    // that point would be taken by the inner object too, and the first test would see it.
    TLbMaker(const TInstanceRef& iInstance, const TRef<IMutex>& iInnerLock)
        : TUpdateObject(iInstance), ownLockMadeInside(New<TLbPlain>(iInstance)) {
        // With a null lock sharedLockMadeInside stays null, so a caller must check before using
        // it.
        if (iInnerLock)
            sharedLockMadeInside = NewWithSharedLock<TLbPlain>(iInnerLock, iInstance);
    }
    TRef<TLbPlain> ownLockMadeInside;
    TRef<TLbPlain> sharedLockMadeInside;
};
KESTROVA_CLASS_IMPL(TLbMaker)

TEST(LockAndBroadcastMaking, ASharedLockIsTakenByTheObjectMadeAndNothingElse) {
    TRef<TTestInstance> instance = NewTestInstance();
    const TInstanceRef inst(instance.get());
    const TRef<IMutex> outerLock = NewMutex();
    const TRef<IMutex> innerLock = NewMutex();
    struct TCase {
        const char* label;
        TRef<IMutex> inner;
    };
    // The second case nests one NewWithSharedLock call inside another, so the outer and the inner
    // lock must each reach their own object.
    for (const TCase& c : {TCase{"one shared lock", nullptr}, TCase{"two", innerLock}}) {
        SCOPED_TRACE(c.label);
        TRef<TLbMaker> maker = NewWithSharedLock<TLbMaker>(outerLock, inst, c.inner);
        EXPECT_EQ(maker->Mutex(), outerLock.get());
        EXPECT_NE(maker->ownLockMadeInside->Mutex(), outerLock.get());
        EXPECT_NE(maker->ownLockMadeInside->Mutex(), innerLock.get());
        if (c.inner) {
            EXPECT_EQ(maker->sharedLockMadeInside->Mutex(), innerLock.get());
        }
        // Made by the same thread straight after the call, so a lock left over from it would turn
        // up here.
        TRef<TLbPlain> next = New<TLbPlain>(inst);
        EXPECT_NE(next->Mutex(), outerLock.get());
        EXPECT_NE(next->Mutex(), innerLock.get());
        // maker is still alive, so its inner object's mutex exists and its address cannot have
        // been reused for the new one.
        EXPECT_NE(next->Mutex(), maker->ownLockMadeInside->Mutex());
    }
    // No lock given: one of its own, which the next object does not take.
    TRef<TLbPlain> alone = NewWithSharedLock<TLbPlain>(TRef<IMutex>(), inst);
    TRef<TLbPlain> next = New<TLbPlain>(inst);
    EXPECT_NE(alone->Mutex(), nullptr);
    EXPECT_NE(alone->Mutex(), next->Mutex());
}

TEST(LockAndBroadcastMaking, TheDispatcherKnowsWhetherAnyQueueTakesBroadcasts) {
    TMessageDispatcher dispatcher;
    TRecorder recorder;
    auto queue = [&] {
        return dispatcher.CreateQueue([&](const TMessageRef& m) { recorder.Record(m); }, false);
    };
    const TMessageHandle a = queue();
    const TMessageHandle b = queue();
    struct TStep {
        const char* label;
        std::function<void()> act;
        bool receivers;
    };
    // The steps share one dispatcher and each builds on those before it. Queue a is switched on
    // twice and off once, then b is deleted, and false is expected: a plain count of calls would
    // still stand at 3 - 1 - 1 = 1.
    const std::vector<TStep> steps = {
        {"none yet", [] {}, false},
        {"an unknown handle", [&] { dispatcher.SetCatchAll(a + b + 1000, true); }, false},
        {"a takes them", [&] { dispatcher.SetCatchAll(a, true); }, true},
        {"a again", [&] { dispatcher.SetCatchAll(a, true); }, true},
        {"b too", [&] { dispatcher.SetCatchAll(b, true); }, true},
        {"a stops", [&] { dispatcher.SetCatchAll(a, false); }, true},
        {"b is deleted", [&] { dispatcher.DeleteQueue(b); }, false},
        {"a once more", [&] { dispatcher.SetCatchAll(a, true); }, true},
        {"a is deleted", [&] { dispatcher.DeleteQueue(a); }, false},
    };
    for (const TStep& step : steps) {
        step.act();
        EXPECT_EQ(dispatcher.HasBroadcastReceivers(), step.receivers) << step.label;
    }
}

TEST(LockAndBroadcastMaking, AChangeNobodyObservesReachesAQueueTakingBroadcasts) {
    TRef<TTestInstance> instance = NewTestInstance();
    TRecorder recorder;
    {
        TDefaultMessageQueue queue(TInstanceRef(instance.get()), nullptr);
        queue.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
        // Observe is not called for the object, so taking broadcasts is the only way its change
        // can get here.
        queue.SetCatchAll(true);
        TRef<TLbPlain> object = New<TLbPlain>(TInstanceRef(instance.get()));
        object->SetNumber(5);
        ASSERT_TRUE(recorder.WaitFor(1));
        bool heard = false;
        // Looks for the object's own ID among all the messages received, since a broadcast queue
        // may hear other senders too.
        for (const auto& received : recorder.Received())
            heard |= received.type == "CHANGE" && received.sender == object->GetObjectID();
        EXPECT_TRUE(heard);
    }
    recorder.Clear();
    // The queue and the object were both given the instance and end with the block above, so by
    // now the test's reference should be the only one left.
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

} // namespace
} // namespace kestrova::test
