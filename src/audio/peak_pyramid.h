#pragma once
// The pyramid of peak levels of one peak analyzer and the arithmetic of its requests, without a
// stream and without locking (the analyzer adds both). Level L splits the decoded audio into 2^L
// chunks of kPeakDataLength values each; every level has twice the values of the one before.
// A chunk that is missing is answered exactly from the next finer level where that level has
// both halves, else approximately from the coarser levels.

#include "core/contracts/envelope.h" // TSingleArray
#include "core/contracts/peak_analyzer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {

// Which level serves a request of the curve, and how request positions map onto it.
struct TPeakRequest {
    int64_t N = 0;      // values that cover the whole item at the requested resolution
    int64_t Start = 0;  // the request position of the first value
    int32_t Level = 0;  // the coarsest level with at least N values
    int64_t V = 0;      // values of that level over the whole item
    int64_t Ratio = 0;  // level values summed into one requested value
};

// N := Ceil(duration x resolution) (0 for an empty or unknown duration); Start :=
// Trunc(resolution x offset); Level the smallest L with 4096 x 2^L >= N; Ratio := Ceil(V / N).
TPeakRequest ChoosePeakLevel(TTimeValue iDuration, TTimeValue iOffset, double iResolution);

class TPeakPyramid {
public:
    using TChunk = std::unique_ptr<TPeakData>;

    int32_t LevelCount() const { return static_cast<int32_t>(m_levels.size()); }
    bool HasChunk(int32_t iLevel, int64_t iChunk) const { return Chunk(iLevel, iChunk) != nullptr; }
    // The chunk, or null when it is missing or the level is not kept.
    const TPeakData* Chunk(int32_t iLevel, int64_t iChunk) const;

    // Keeps levels 0 .. L + 1 at most: grows the list to L + 1 levels when shorter and drops the
    // levels finer than L + 1 with their chunks; every new level M gets 2^M empty entries.
    void EnsureLevel(int32_t iLevel);
    // Stores a computed chunk unless one exists there already: computation never replaces a
    // chunk. False (and the new chunk dropped) when one existed. The level must be kept.
    bool StoreChunk(int32_t iLevel, int64_t iChunk, TChunk iData);
    // Stores a cached block: creates the level and the chunk when missing, else overwrites.
    void SetChunkValues(int32_t iLevel, int64_t iChunk, const TPeakData& iData);

    // The value at position p of level L from that level, or the mean of the two values of the
    // next finer level (recursively); false (value 0) when some part is missing.
    bool GetExactValue(int32_t iLevel, int64_t iPosition, float& oValue) const;
    // The stored value at p of level L, else that of the next coarser level at p div 2; 0 at
    // level 0 and below.
    float GetApproxValue(int32_t iLevel, int64_t iPosition) const;
    // The 4096 values of a chunk: exact where possible, approximated from the coarser levels
    // elsewhere; true when all are exact. The level must be kept.
    bool GetChunkValues(int32_t iLevel, int64_t iChunk, TPeakData& oValues) const;

private:
    std::vector<std::vector<TChunk>> m_levels;
};

// Fetches the 4096 values of a chunk of the request's level; true when all are exact.
using TPeakChunkFetch = std::function<bool(int64_t iChunk, TPeakData& oValues)>;

// Fills every element of oData with the mean of its Ratio level values (positions before the
// item's start read as position 0, positions beyond its end as nothing). oOrders gets one flag
// per chunk of the level, set for the chunks fetched as approximations. True when every value
// was exact. Each chunk is fetched once per run of positions inside it.
bool FillPeakCurve(const TPeakRequest& iRequest, TSingleArray& oData, const TPeakChunkFetch& iFetch,
                   std::vector<bool>& oOrders);

} // namespace kestrova
