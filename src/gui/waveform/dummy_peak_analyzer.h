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
    bool GetData(TTimeValue, double, TSingleArray& oData) override;
    void ClearCache() override {}
};

} // namespace kestrova
