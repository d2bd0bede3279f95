#pragma once
// TKestrovaStreamAdapter: a plain stream object seen through the program's stream interfaces.
// Every operation holds the adapter's lock around one call of the stream object, so any number
// of threads may use one adapter; Lock and Unlock keep a Seek and a Read together.

#include "core/contracts/stream.h"
#include "core/files/byte_stream.h"
#include "core/mutex.h"
#include "core/ref_counted.h"

#include <memory>

namespace kestrova {

class TKestrovaStreamAdapter : public TRefCounted, public IWritableStream {
public:
    static constexpr int32_t kCopyBlockSize = 32768;

    // With owns the adapter frees the stream object when it ends.
    TKestrovaStreamAdapter(TByteStream* stream, bool owns);
    explicit TKestrovaStreamAdapter(std::unique_ptr<TByteStream> stream);

    void Lock() override { m_mutex->BeginWrite(); }
    void Unlock() override { m_mutex->EndWrite(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t GetSize() override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Append(const void* buffer, int32_t count) override;
    // Reads source from its position in blocks of 32768 bytes and writes each, until a block
    // comes back shorter.
    void CopyFrom(const TRef<IStream>& source) override;

protected:
    ~TKestrovaStreamAdapter() override;
    TByteStream* Stream() const { return m_stream; }

private:
    TByteStream* m_stream;
    bool m_owns;
    TRef<IMutex> m_mutex;
};

// An adapter over a new memory block of its own (recordings, buffers other parts fill).
class TMemoryStreamAdapter final : public TKestrovaStreamAdapter {
public:
    TMemoryStreamAdapter();
    // A copy of the bytes written so far.
    std::string Bytes();
};

} // namespace kestrova
