/*
 * Picks the level of detail for a requested peak curve, keeps the chunks of each level, and
 * averages level values into the requested ones. ChoosePeakLevel turns duration, offset and
 * resolution into a TPeakRequest; FillPeakCurve walks it, fetching chunks through a callback and
 * flagging those that were only approximate. TPeakPyramid owns the chunks, with null for one not
 * there yet, and fills gaps from finer levels first, then from coarser ones.
 */
#include "audio/peak_pyramid.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The finest level a request may choose (2^24 chunks): a finer resolution repeats values of
// this level instead of ordering more chunks than memory holds.
constexpr int32_t kPeakMaxLevel = 24;
// A cached block of a finer level than any request can choose is ignored.
constexpr int32_t kPeakMaxStoredLevel = kPeakMaxLevel + 1;

constexpr int64_t PeakChunksOfLevel(int32_t iLevel) { return int64_t{1} << iLevel; }

} // namespace

TPeakRequest ChoosePeakLevel(TTimeValue iDuration, TTimeValue iOffset, double iResolution) {
    TPeakRequest request;
    const double values = std::ceil(iDuration * iResolution);
    // An empty, unknown (negative) or absurd product asks for nothing.
    if (!(values > 0) || !std::isfinite(values))
        return request;
    // The cap keeps both the cast and the sum V + N - 1 below within int64_t.
    request.N = values >= 0x1p62 ? int64_t{1} << 62 : static_cast<int64_t>(values);
    const double start = std::trunc(iResolution * iOffset);
    request.Start = std::isfinite(start) ? static_cast<int64_t>(std::clamp(start, -0x1p62, 0x1p62)) : 0;
    int64_t capacity = kPeakDataLength;
    // For N = 10000 the capacity doubles from 4096 to 16384, so Level is 2 and Ratio is (16384 +
    // 9999) / 10000 = 2. If level 24 is still too small, V stays below N and Ratio is 1.
    while (capacity < request.N && request.Level < kPeakMaxLevel) {
        ++request.Level;
        capacity *= 2;
    }
    request.V = capacity;
    request.Ratio = (request.V + request.N - 1) / request.N;
    return request;
}

const TPeakData* TPeakPyramid::Chunk(int32_t iLevel, int64_t iChunk) const {
    if (iLevel < 0 || iLevel >= LevelCount())
        return nullptr;
    const auto& chunks = m_levels[static_cast<size_t>(iLevel)];
    if (iChunk < 0 || iChunk >= static_cast<int64_t>(chunks.size()))
        return nullptr;
    return chunks[static_cast<size_t>(iChunk)].get();
}

void TPeakPyramid::EnsureLevel(int32_t iLevel) {
    // One level beyond the wanted ones may stay: for iLevel 3, a list of 5 levels is left alone
    // and one of 7 is cut to 5.
    const size_t wanted = static_cast<size_t>(iLevel) + 1;
    if (m_levels.size() < wanted) {
        const size_t first = m_levels.size();
        m_levels.resize(wanted);
        for (size_t level = first; level < wanted; ++level)
            m_levels[level].resize(static_cast<size_t>(PeakChunksOfLevel(static_cast<int32_t>(level))));
    } else if (m_levels.size() > wanted + 1) {
        m_levels.resize(wanted + 1);
    }
}

bool TPeakPyramid::StoreChunk(int32_t iLevel, int64_t iChunk, TChunk iData) {
    if (iLevel < 0 || iLevel >= LevelCount())
        return false;
    auto& chunks = m_levels[static_cast<size_t>(iLevel)];
    if (iChunk < 0 || iChunk >= static_cast<int64_t>(chunks.size()))
        return false;
    TChunk& slot = chunks[static_cast<size_t>(iChunk)];
    if (slot)
        return false;
    slot = std::move(iData);
    return true;
}

void TPeakPyramid::SetChunkValues(int32_t iLevel, int64_t iChunk, const TPeakData& iData) {
    // The level is tested before PeakChunksOfLevel shifts by it, as a negative or too large shift
    // is undefined.
    if (iLevel < 0 || iLevel > kPeakMaxStoredLevel || iChunk < 0 || iChunk >= PeakChunksOfLevel(iLevel))
        return;
    // Only grows the list, so a coarse block arriving after a fine one drops nothing.
    if (iLevel >= LevelCount()) {
        const size_t first = m_levels.size();
        m_levels.resize(static_cast<size_t>(iLevel) + 1);
        for (size_t level = first; level < m_levels.size(); ++level)
            m_levels[level].resize(static_cast<size_t>(PeakChunksOfLevel(static_cast<int32_t>(level))));
    }
    TChunk& slot = m_levels[static_cast<size_t>(iLevel)][static_cast<size_t>(iChunk)];
    // Overwriting in place keeps pointers returned by Chunk valid.
    if (slot)
        *slot = iData;
    else
        slot = std::make_unique<TPeakData>(iData);
}

bool TPeakPyramid::GetExactValue(int32_t iLevel, int64_t iPosition, float& oValue) const {
    oValue = 0;
    if (iLevel < 0 || iLevel >= LevelCount() || iPosition < 0)
        return false;
    // Position 5000 lies in chunk 1 at index 904.
    if (const TPeakData* chunk = Chunk(iLevel, iPosition / kPeakDataLength)) {
        oValue = (*chunk)[static_cast<size_t>(iPosition % kPeakDataLength)];
        return true;
    }
    // Positions 2p and 2p + 1 of the finer level cover the same audio as p here. The recursion
    // ends at the latest at LevelCount, where the range test fails.
    float first = 0, second = 0;
    if (!GetExactValue(iLevel + 1, 2 * iPosition, first) ||
        !GetExactValue(iLevel + 1, 2 * iPosition + 1, second))
        return false;
    oValue = (first + second) / 2;
    return true;
}

float TPeakPyramid::GetApproxValue(int32_t iLevel, int64_t iPosition) const {
    // Halving finds the coarser value over the same audio: position 10 of level 3, then 5 of level
    // 2, then 2 of level 1.
    for (; iLevel >= 0; --iLevel, iPosition /= 2)
        if (const TPeakData* chunk = Chunk(iLevel, iPosition / kPeakDataLength))
            return (*chunk)[static_cast<size_t>(iPosition % kPeakDataLength)];
    return 0;
}

bool TPeakPyramid::GetChunkValues(int32_t iLevel, int64_t iChunk, TPeakData& oValues) const {
    if (const TPeakData* chunk = Chunk(iLevel, iChunk)) {
        oValues = *chunk;
        return true;
    }
    bool exact = true;
    for (int64_t k = 0; k < kPeakDataLength; ++k) {
        const int64_t position = iChunk * kPeakDataLength + k;
        float value = 0;
        if (!GetExactValue(iLevel, position, value)) {
            exact = false;
            // The chunk is known to be missing at iLevel, so the search starts one level coarser;
            // from level 0 that is -1, which gives 0.
            value = GetApproxValue(iLevel - 1, position / 2);
        }
        oValues[static_cast<size_t>(k)] = value;
    }
    return exact;
}

bool FillPeakCurve(const TPeakRequest& iRequest, TSingleArray& oData, const TPeakChunkFetch& iFetch,
                   std::vector<bool>& oOrders) {
    // Sized before the early return, so an empty request also gets its flags.
    oOrders.assign(static_cast<size_t>(PeakChunksOfLevel(iRequest.Level)), false);
    if (iRequest.N <= 0)
        return true;
    bool exact = true;
    // No chunk has the number -1, so the first position read always fetches.
    int64_t lastChunk = -1;
    TPeakData values{};
    const long double n = static_cast<long double>(iRequest.N);
    const long double v = static_cast<long double>(iRequest.V);
    for (size_t i = 0; i < oData.size(); ++i) {
        // Scales a request position by V / N: with N = 10000 and V = 16384, position 5 gives
        // 8.192, cut to 8, and a Ratio of 2 averages level values 8 and 9.
        const long double at = std::trunc(static_cast<long double>(iRequest.Start + static_cast<int64_t>(i)) / n * v);
        // Before the start reads as position 0; far beyond the end reads nothing.
        const int64_t first = at < 0 ? 0 : at >= v ? iRequest.V : static_cast<int64_t>(at);
        // When first is V, last is V - 1, so the loop is skipped and the value is 0.
        const int64_t last = std::min(first + iRequest.Ratio - 1, iRequest.V - 1);
        long double sum = 0;
        for (int64_t j = first; j <= last; ++j) {
            const int64_t chunk = j / kPeakDataLength;
            if (chunk != lastChunk) {
                lastChunk = chunk;
                if (!iFetch(chunk, values)) {
                    oOrders[static_cast<size_t>(chunk)] = true;
                    exact = false;
                }
            }
            sum += values[static_cast<size_t>(j % kPeakDataLength)];
        }
        // The divisor stays Ratio where fewer positions were left at the end.
        oData[i] = static_cast<float>(sum / static_cast<long double>(iRequest.Ratio));
    }
    return exact;
}

} // namespace kestrova
