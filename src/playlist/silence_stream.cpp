/*
 * Supplies the data part of a virtual WAV file without storing samples: the constructor fixes the
 * byte length, and ReadData zeroes what a request covers of it.
 */
#include "playlist/silence_stream.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSilenceStream)

namespace {

int64_t WholeFramesIn(TTimeValue duration) {
    // Negated so that NaN gives 0 as well.
    if (!(duration > 0))
        return 0;
    const auto bytes = static_cast<int64_t>(duration * TSilenceStream::kSampleRate *
                                            TSilenceStream::kFrameBytes);
    // For 0.1001 s the product is 17657 bytes after truncation, which makes 4414 whole frames or
    // 17656 bytes.
    return bytes / TSilenceStream::kFrameBytes * TSilenceStream::kFrameBytes;
}

} // namespace

TSilenceStream::TSilenceStream(const TInstanceRef& iInstance, TTimeValue iDuration)
    : TBaseVirtualWAVFile(iInstance, kSampleRate, kChannels, vsfInt16), m_duration(iDuration),
      m_dataLength(WholeFramesIn(iDuration)) {}

int32_t TSilenceStream::ReadData(uint8_t* oBuffer, int32_t iCount, int64_t iOffset) {
    // A request that crosses the end gets the remainder, and one at or past the end gets 0. iCount
    // must not be negative, since clamp needs its bounds in order.
    const auto count =
        static_cast<int32_t>(std::clamp<int64_t>(m_dataLength - iOffset, 0, iCount));
    std::memset(oBuffer, 0, static_cast<size_t>(count));
    return count;
}

} // namespace kestrova
