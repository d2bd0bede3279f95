#pragma once
// TSilenceStream: a virtual WAV file of zeros (44100 Hz, stereo, 16-bit) lasting a given time.
// The length is a whole number of frames, so a decoder never meets half a sample at the end.

#include "playlist/virtual_wav_file.h"

namespace kestrova {

class TSilenceStream final : public TBaseVirtualWAVFile {
    KESTROVA_CLASS(TSilenceStream)
public:
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kFrameBytes = kChannels * 2;

    // iDuration in seconds; 0 or less gives the header alone.
    TSilenceStream(const TInstanceRef& iInstance, TTimeValue iDuration);

    TTimeValue Duration() const { return m_duration; }

protected:
    int64_t GetDataLength() override { return m_dataLength; }
    int32_t ReadData(uint8_t* oBuffer, int32_t iCount, int64_t iOffset) override;

private:
    TTimeValue m_duration;
    int64_t m_dataLength;
};

} // namespace kestrova
