#pragma once
// The world most tests of timed code start from: a manual clock installed before the instance
// (so its dispatcher and threads run on it) and the test instance with a real factory. Fixtures
// add their own creators and parts.

#include "core/clock.h"
#include "core/factory.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::test {

class TInstanceFixture : public ::testing::Test {
protected:
    // 2026-03-02 08:00:00 local time at tick 1000.
    static constexpr int64_t kStartTick = 1000;

    void SetUp() override {
        SetClock(&clock);
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        RegisterCreators(*factory);
        instance->SetFactory(factory.get());
    }

    // Derived fixtures let go of what they hold first, then call this.
    void TearDown() override {
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance->SetFactory(nullptr);
        factory.reset();
        instance = nullptr;
        SetClock(nullptr);
    }

    // The classes the fixture's factory knows.
    virtual void RegisterCreators(TFactory& factory) = 0;

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // Advances in steps of stepMs until totalMs have passed.
    void AdvanceInSteps(int64_t totalMs, int64_t stepMs) {
        for (int64_t done = 0; done < totalMs; done += stepMs) clock.Advance(std::min(stepMs, totalMs - done));
    }

    TManualClock clock{TDateTime(46083.0 + 8.0 / 24), kStartTick}; // first: destroyed last
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
};

} // namespace kestrova::test
