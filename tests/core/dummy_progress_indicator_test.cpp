#include "core/dummy_progress_indicator.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

TEST(DummyProgressIndicator, SkipsFailuresAndRemembersCancel) {
    TRef<IProgressIndicator> indicator(new TDummyProgressIndicator());
    indicator->StartProgress();
    indicator->SetMax(10);
    indicator->StepIt();
    EXPECT_EQ(indicator->SkipRetryAbort("The file could not be read."), srtSkip);
    EXPECT_FALSE(indicator->WasCanceled());
    indicator->Cancel();
    EXPECT_TRUE(indicator->WasCanceled());
    auto sub = indicator->CreateSubIndicator();
    ASSERT_TRUE(sub);
    EXPECT_NE(sub.get(), indicator.get());
    EXPECT_FALSE(sub->WasCanceled());
}

} // namespace
} // namespace kestrova::test
