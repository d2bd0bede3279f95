#pragma once
// IPeakAnalyzer: the peaks of an item's audio for the waveform views. The analysis runs in the
// analyzer's own thread; "DATA_READY" tells its observers that more peaks can be fetched.
// Blocks of TPeakData are also the unit the waveform peak cache stores.

#include "core/contracts/envelope.h" // TSingleArray
#include "core/date_time.h"
#include "core/observable.h"

#include <array>
#include <cstdint>

namespace kestrova {

class IPlaylistItem;

inline constexpr const char* kDataReadyMessage = "DATA_READY";

// One block of linear peak values (1.0 is full scale, never negative).
inline constexpr int32_t kPeakDataLength = 4096;
using TPeakData = std::array<float, kPeakDataLength>;

enum TPeakAnalyzerState : uint8_t { pasUninitialized, pasReady, pasError };

class IPeakAnalyzer : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{1793D83B-F6FD-4C4D-B292-2D87FF06950D}");
    // Binds the analyzer to an item and preloads what the peak cache holds for it.
    virtual void Initialize(const TRef<IPlaylistItem>& iItem) = 0;
    virtual TPeakAnalyzerState GetState() = 0;
    // One linear peak per element of oData, from iOffset seconds on at iResolution elements
    // per second; true when every value is final, false when some are approximations and the
    // missing data has been ordered.
    virtual bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& oData) = 0;
    // Stores a cached block as chunk iIndex of level iLevel; an existing chunk takes its values.
    virtual void SetCacheData(int32_t iLevel, int32_t iIndex, const TPeakData& iData) = 0;
    // Asks the peak cache to delete everything stored for this item; the peaks in memory stay.
    virtual void ClearCache() = 0;
};

} // namespace kestrova
