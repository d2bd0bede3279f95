#pragma once
// TGraphicalCueingModule: waveform-based editing. It registers the graphical cue editor once the
// editors' library made it known, adds the mix editor's pre-listen channel "MixEditor", lists the
// cue and mix editor commands, and keeps the waveform peak cache ("peakdata.db" in the root
// folder) for the peak analyzers. Every cache call runs inside the module's update bracket, so
// the analyzers' worker threads and the GUI thread take turns.

#include "audio/peak_cache.h"
#include "core/contracts/graphical_cueing_module.h"
#include "core/known_classes.h"
#include "core/module.h"

#include <memory>
#include <span>

namespace kestrova {

class TGraphicalCueingModule : public TBaseModule, public virtual IGraphicalCueingModule, public IClassTable {
    KESTROVA_CLASS(TGraphicalCueingModule)
public:
    explicit TGraphicalCueingModule(const TInstanceRef& iInstance);
    ~TGraphicalCueingModule() override;

    std::string GetDescription() override;
    TRef<IStrings> GetCommandList() override;
    void Initialize() override;

    double GetMinCacheDuration() override { return LockedGetDouble(m_minCacheDuration); }
    void SetMinCacheDuration(double iValue) override;
    bool ReadPeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex, TDateTime iSince,
                      TPeakData& oData) override;
    void WritePeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex, const TPeakData& iData) override;
    void DeletePeakData(const std::string& iUrl) override;
    void LoadPeakData(const std::string& iUrl, const TRef<IPeakAnalyzer>& iAnalyzer, TDateTime iSince) override;

    static std::span<const TClassRegistration> Registrations();
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }

private:
    TPeakCache& Cache(); // under the update bracket

    double m_minCacheDuration = 120.0;
    std::unique_ptr<TPeakCache> m_cache;
};

} // namespace kestrova
