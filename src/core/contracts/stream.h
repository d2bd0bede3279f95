#pragma once
// IStream: the program's own stream, the form in which audio data, cached files and virtual
// WAV files pass between parts. Lock and Unlock let a reader keep a Seek and a Read together.

#include "core/interface.h"

#include <cstdint>

namespace kestrova {

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class IStream : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{01B2CFDE-9214-4753-A178-FA565DF7C92E}");
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0; // the new position
    virtual int32_t Read(void* buffer, int32_t count) = 0;        // bytes read
    virtual int64_t GetSize() = 0;
};

class IWritableStream : public virtual IStream {
public:
    KESTROVA_INTERFACE("{A085299F-E45A-498C-9551-173BF81A8571}");
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int32_t Append(const void* buffer, int32_t count) = 0; // seek to the end, then write
    virtual void CopyFrom(const TRef<IStream>& source) = 0;
};

} // namespace kestrova
