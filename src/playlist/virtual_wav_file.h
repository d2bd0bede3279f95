#pragma once
// Virtual WAV files: read-only streams that show PCM data behind a made-up RF64 header, so a
// device's decoder reads audio the program produces itself (silence, offline renderings) as if
// it were a file. RF64 keeps the sizes in a ds64 chunk, so lengths beyond 4 GiB stay correct.

#include "core/contracts/stream.h"
#include "core/update_object.h"

#include <array>
#include <cstdint>

namespace kestrova {

enum TVirtualSampleFormat : uint8_t {
    vsfFloat32 = 0, // 32-bit IEEE float
    vsfInt16 = 1,   // 16-bit integer PCM
};

class TBaseVirtualWAVFile : public TUpdateObject, public virtual IStream {
    KESTROVA_CLASS(TBaseVirtualWAVFile)
public:
    static constexpr int32_t kHeaderSize = 84;
    using THeader = std::array<uint8_t, kHeaderSize>;

    // Any other format than the two above gives a header whose format fields are all zero.
    TBaseVirtualWAVFile(const TInstanceRef& iInstance, int32_t iSampleRate, int32_t iChannels,
                        uint8_t iSampleFormat);

    // Builds the header with the data length of this moment; it is not built again.
    void AfterConstruction() override;

    // IStream; each call holds the object's lock.
    void Lock() override { BeginUpdate(); }
    void Unlock() override { EndUpdate(); }
    // The target is clamped to 0 … the total size.
    int64_t Seek(int64_t iOffset, TSeekOrigin iOrigin) override;
    // Header bytes first, then data; 0 at the end.
    int32_t Read(void* oBuffer, int32_t iCount) override;
    int64_t GetSize() override;

    const THeader& Header() const { return m_header; }

protected:
    virtual int64_t GetDataLength() = 0;
    // Fills oBuffer from iOffset within the data; answers the bytes read.
    virtual int32_t ReadData(uint8_t* oBuffer, int32_t iCount, int64_t iOffset) = 0;

private:
    int32_t m_sampleRate;
    int32_t m_channels;
    uint8_t m_sampleFormat;
    THeader m_header{};
    int64_t m_position = 0;
};

// PCM data of another stream; the source is locked for each read, so others may share it.
class TVirtualWAVFile final : public TBaseVirtualWAVFile {
    KESTROVA_CLASS(TVirtualWAVFile)
public:
    TVirtualWAVFile(const TInstanceRef& iInstance, int32_t iSampleRate, int32_t iChannels,
                    uint8_t iSampleFormat, TRef<IStream> iSource);

protected:
    int64_t GetDataLength() override { return m_source->GetSize(); }
    int32_t ReadData(uint8_t* oBuffer, int32_t iCount, int64_t iOffset) override;

private:
    TRef<IStream> m_source;
};

} // namespace kestrova
