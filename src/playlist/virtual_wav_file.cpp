/*
 * Puts a header in front of PCM data that a derived class delivers and lets one position run over
 * both. AfterConstruction fills the header once, whereas GetSize and Seek ask for the data length
 * at each call. Read serves positions below kHeaderSize from the header and passes the rest to
 * ReadData, with the header size taken off the offset.
 */
#include "playlist/virtual_wav_file.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseVirtualWAVFile)
KESTROVA_CLASS_IMPL(TVirtualWAVFile)

namespace {

// Writes little-endian values and tags into the header, one after the other.
class THeaderWriter {
public:
    explicit THeaderWriter(TBaseVirtualWAVFile::THeader& header) : m_header(header) {}
    // The fifth character is the terminating zero of the literal and is not written.
    void Tag(const char (&text)[5]) { Bytes(text, 4); }
    void U16(uint16_t value) { Number(value, 2); }
    void U32(uint32_t value) { Number(value, 4); }
    void U64(uint64_t value) { Number(value, 8); }

private:
    void Bytes(const char* bytes, size_t count) {
        std::memcpy(m_header.data() + m_at, bytes, count);
        m_at += count;
    }
    // Shifting puts the lowest byte first whatever the machine's own byte order: 32 as a U32
    // becomes 20 00 00 00 in hexadecimal.
    void Number(uint64_t value, size_t count) {
        for (size_t i = 0; i < count; ++i)
            m_header[m_at++] = static_cast<uint8_t>(value >> (8 * i));
    }
    TBaseVirtualWAVFile::THeader& m_header;
    size_t m_at = 0;
};

} // namespace

TBaseVirtualWAVFile::TBaseVirtualWAVFile(const TInstanceRef& iInstance, int32_t iSampleRate,
                                         int32_t iChannels, uint8_t iSampleFormat)
    : TUpdateObject(iInstance), m_sampleRate(iSampleRate), m_channels(iChannels),
      m_sampleFormat(iSampleFormat) {}

// GetDataLength is virtual and belongs to the derived class, so it cannot be called from the base
// constructor.
void TBaseVirtualWAVFile::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    const auto dataLength = static_cast<uint64_t>(GetDataLength());
    const bool known = m_sampleFormat == vsfInt16 || m_sampleFormat == vsfFloat32;
    const uint32_t sampleBytes = m_sampleFormat == vsfInt16 ? 2 : 4;
    const auto channels = static_cast<uint32_t>(m_channels);
    const auto rate = static_cast<uint32_t>(m_sampleRate);

    // The fields must add up to kHeaderSize: 12 bytes up to WAVE, 40 for ds64, 24 for the format
    // and 8 for the data tag and size make 84.
    THeaderWriter w(m_header);
    w.Tag("RF64");
    w.U32(0xFFFFFFFF); // the sizes are in the ds64 chunk
    w.Tag("WAVE");
    w.Tag("ds64");
    // Three 64-bit values and two 32-bit ones follow: 24 + 8 bytes.
    w.U32(32);
    // The size leaves out the first tag and its size field: 1000 data bytes give 1076.
    w.U64(dataLength + kHeaderSize - 8);
    w.U64(dataLength);
    w.U64(0); // sample count
    w.U32(0); // table length
    w.U32(0); // padding up to the chunk size
    w.Tag("fmt ");
    w.U32(16);
    // In WAV files 1 stands for integer PCM and 3 for IEEE float.
    w.U16(known ? (m_sampleFormat == vsfInt16 ? 1 : 3) : 0);
    w.U16(known ? static_cast<uint16_t>(channels) : 0);
    w.U32(known ? rate : 0);
    // Bytes per second: 48000 Hz, two channels and 16 bits give 192000, with 4 bytes per frame in
    // the next field.
    w.U32(known ? rate * channels * sampleBytes : 0);
    w.U16(known ? static_cast<uint16_t>(channels * sampleBytes) : 0);
    w.U16(known ? static_cast<uint16_t>(sampleBytes * 8) : 0);
    w.Tag("data");
    w.U32(0xFFFFFFFF);
}

int64_t TBaseVirtualWAVFile::GetSize() {
    TUpdateBracket bracket(this);
    return kHeaderSize + GetDataLength();
}

int64_t TBaseVirtualWAVFile::Seek(int64_t iOffset, TSeekOrigin iOrigin) {
    TUpdateBracket bracket(this);
    const int64_t size = kHeaderSize + GetDataLength();
    int64_t target = m_position;
    switch (iOrigin) {
    case TSeekOrigin::soBeginning: target = iOffset; break;
    case TSeekOrigin::soCurrent: target = m_position + iOffset; break;
    case TSeekOrigin::soEnd: target = size + iOffset; break;
    }
    m_position = std::clamp<int64_t>(target, 0, size);
    return m_position;
}

int32_t TBaseVirtualWAVFile::Read(void* oBuffer, int32_t iCount) {
    TUpdateBracket bracket(this);
    auto* out = static_cast<uint8_t*>(oBuffer);
    int32_t total = 0;
    // A read may cross the border: 100 bytes from position 80 take 4 from the header and ask
    // ReadData for 96 at offset 0.
    if (iCount > 0 && m_position < kHeaderSize) {
        const auto count =
            static_cast<int32_t>(std::min<int64_t>(iCount, kHeaderSize - m_position));
        std::memcpy(out, m_header.data() + m_position, static_cast<size_t>(count));
        m_position += count;
        out += count;
        iCount -= count;
        total += count;
    }
    if (iCount > 0) {
        // A negative answer counts as 0, so the position cannot run backwards.
        const int32_t count = std::max(0, ReadData(out, iCount, m_position - kHeaderSize));
        m_position += count;
        total += count;
    }
    return total;
}

TVirtualWAVFile::TVirtualWAVFile(const TInstanceRef& iInstance, int32_t iSampleRate,
                                 int32_t iChannels, uint8_t iSampleFormat, TRef<IStream> iSource)
    : TBaseVirtualWAVFile(iInstance, iSampleRate, iChannels, iSampleFormat),
      m_source(std::move(iSource)) {}

int32_t TVirtualWAVFile::ReadData(uint8_t* oBuffer, int32_t iCount, int64_t iOffset) {
    // The lock spans both calls, as another user of the source could otherwise move its position
    // between Seek and Read. It is released on the error path too.
    m_source->Lock();
    try {
        m_source->Seek(iOffset, TSeekOrigin::soBeginning);
        const int32_t result = m_source->Read(oBuffer, iCount);
        m_source->Unlock();
        return result;
    } catch (...) {
        m_source->Unlock();
        throw;
    }
}

} // namespace kestrova
