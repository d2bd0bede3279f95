#pragma once
// IAudioFileProbe: what the generic file-type handler asks of the decoder layer, which sits
// above the playlist library: open an item's stream, tell its length and stream kind, and hand
// out its raw tag blocks. The sound library installs its probe at start-up; without one the
// generic handler reports no capabilities.

#include "core/contracts/stream.h"
#include "core/date_time.h"
#include "core/ref_counted.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

// Stream kinds the tag mapping tells apart (the decoder's channel types).
inline constexpr uint32_t kStreamKindOggVorbis = 0x10002;
inline constexpr uint32_t kStreamKindFlac = 0x10900;
inline constexpr uint32_t kStreamKindFlacOgg = 0x10901;
inline constexpr uint32_t kStreamKindAac = 0x10B00;
inline constexpr uint32_t kStreamKindMp4 = 0x10B01;
inline constexpr uint32_t kStreamKindWavFlag = 0x40000;

enum class TRawTagBlock : uint8_t { Vorbis, MP4, RiffInfo };

// One opened stream; the decoder is freed with it.
class IProbedAudioFile {
public:
    virtual ~IProbedAudioFile() = default;
    virtual uint32_t StreamKind() = 0;
    virtual TTimeValue Duration() = 0;
    // The name=value lines of the block as the file has them; false when there is none.
    virtual bool ReadRawTags(TRawTagBlock iBlock, std::vector<std::string>& oLines) = 0;
};

class IAudioFileProbe {
public:
    virtual ~IAudioFileProbe() = default;
    // Null when the decoder cannot open the stream. The stream must outlive the result.
    virtual std::unique_ptr<IProbedAudioFile> Open(const TRef<IStream>& iStream) = 0;
};

// Process-wide; set once at start-up (tests may replace it).
void SetAudioFileProbe(std::shared_ptr<IAudioFileProbe> iProbe);
std::shared_ptr<IAudioFileProbe> GetAudioFileProbe();

} // namespace kestrova
