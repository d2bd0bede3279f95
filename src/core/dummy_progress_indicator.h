#pragma once
// IProgressIndicator, through which long list operations report progress and ask what to do
// about a failure, and TDummyProgressIndicator, the do-nothing one for callers without a display.

#include "core/ref_counted.h"

#include <atomic>
#include <string>

namespace kestrova {

enum TSkipRetryAbort : uint8_t { srtSkip, srtRetry, srtAbort };

class IProgressIndicator : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{57F0505E-81AE-44BA-ACAD-5AE34FD00E60}");
    virtual void StartProgress() = 0;
    virtual void StopProgress() = 0;
    virtual void SetMax(int32_t iValue) = 0;
    virtual void SetPosition(int32_t iValue) = 0;
    virtual void StepIt() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual void SetCurrentItem(const std::string& iValue) = 0;
    virtual TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) = 0;
    virtual void Cancel() = 0;
    virtual bool WasCanceled() = 0;
    virtual TRef<IProgressIndicator> CreateSubIndicator() = 0;
};

// Shows nothing, skips every failure and only remembers whether it was canceled.
class TDummyProgressIndicator final : public TRefCounted, public IProgressIndicator {
public:
    void StartProgress() override {}
    void StopProgress() override {}
    void SetMax(int32_t) override {}
    void SetPosition(int32_t) override {}
    void StepIt() override {}
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string&) override {}
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return srtSkip; }
    void Cancel() override { m_canceled.store(true, std::memory_order_release); }
    bool WasCanceled() override { return m_canceled.load(std::memory_order_acquire); }
    TRef<IProgressIndicator> CreateSubIndicator() override {
        return TRef<IProgressIndicator>(new TDummyProgressIndicator());
    }

private:
    std::atomic<bool> m_canceled{false};
};

} // namespace kestrova
