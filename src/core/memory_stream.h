#pragma once
// TMemoryStream: a growable block of bytes (a TBytesStream) behind the program's stream
// interfaces, with the lock and reference count they carry.

#include "core/contracts/stream.h"
#include "core/files/byte_stream.h"
#include "core/ref_counted.h"

#include <mutex>
#include <string>

namespace kestrova {

class TMemoryStream final : public TRefCounted, public IWritableStream {
public:
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t GetSize() override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Append(const void* buffer, int32_t count) override;
    // Writes the whole of source, from its start, at this stream's position.
    void CopyFrom(const TRef<IStream>& source) override;

    void Clear();
    std::string Bytes();

private:
    std::recursive_mutex m_lock;
    TBytesStream m_bytes;
};

} // namespace kestrova
