#pragma once
// IGraphicalCueingModule: the feature module that draws waveforms and edits cue points. The
// playlist window and the player panels show their waveform parts only while a loaded module
// supports it. It keeps the waveform peak cache, through which the peak analyzers exchange
// whole blocks of peaks, keyed by the file's location.

#include "core/contracts/peak_analyzer.h"
#include "core/date_time.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IGraphicalCueingModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E246851E-198F-4CBB-8CF1-844E25814553}");
    // Calls the analyzer's SetCacheData for every block stored under iUrl whose last access is
    // not older than iFileDate.
    virtual void LoadPeakData(const std::string& iUrl, const TRef<IPeakAnalyzer>& iAnalyzer,
                              TDateTime iFileDate) = 0;
    // True, with oData filled, when a block for iUrl, iLevel and iIndex is stored and not older
    // than iFileDate.
    virtual bool ReadPeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex,
                              TDateTime iFileDate, TPeakData& oData) = 0;
    // Stores or replaces the block.
    virtual void WritePeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex,
                               const TPeakData& iData) = 0;
    // Deletes every block stored under iUrl; errors reach the caller.
    virtual void DeletePeakData(const std::string& iUrl) = 0;
    // Seconds one block of a finer level must cover to be stored.
    virtual double GetMinCacheDuration() = 0;
    virtual void SetMinCacheDuration(double iValue) = 0;
};

} // namespace kestrova
