#pragma once
// The peaks of items that are no files: full scale everywhere, always final.

#include "core/contracts/peak_analyzer.h"
#include "core/update_object.h"

namespace kestrova {

class TDummyPeakAnalyzer : public TUpdateObject, public virtual IPeakAnalyzer {
    KESTROVA_CLASS(TDummyPeakAnalyzer)
public:
    using TUpdateObject::TUpdateObject;
    void Initialize(const TRef<IPlaylistItem>&) override {}
    TPeakAnalyzerState GetState() override { return pasReady; }
    bool GetData(TTimeValue, double, TSingleArray& oData) override;
    // Nothing is cached for items that are no files.
    void SetCacheData(int32_t, int32_t, const TPeakData&) override {}
    void ClearCache() override {}
};

} // namespace kestrova
