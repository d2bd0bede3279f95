#pragma once
// IPeakAnalyzer: the peaks of an item's audio for the waveform views. The analysis runs in the
// analyzer's own thread; "DATA_READY" tells its observers that more peaks can be fetched.

#include "core/contracts/envelope.h" // TSingleArray
#include "core/date_time.h"
#include "core/observable.h"

namespace kestrova {

class IPlaylistItem;

inline constexpr const char* kDataReadyMessage = "DATA_READY";

class IPeakAnalyzer : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{1793D83B-F6FD-4C4D-B292-2D87FF06950D}");
    virtual void Initialize(const TRef<IPlaylistItem>& iItem) = 0;
    // One linear peak per element of oData, from iOffset seconds on at iResolution elements
    // per second; true when every value is final.
    virtual bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& oData) = 0;
    // Drops what was analysed, so that the next request analyses anew.
    virtual void ClearCache() = 0;
};

} // namespace kestrova
