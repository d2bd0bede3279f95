#pragma once
// TSharedStream: a view of one underlying stream with a read position of its own, so several
// holders (player, peak analyser) can read one stream at once. Each read locks the underlying
// stream around its seek and read.

#include "core/contracts/stream.h"
#include "core/mutex_instance_object.h"

namespace kestrova {

class TSharedStream final : public TMutexInstanceObject, public IStream {
    KESTROVA_CLASS(TSharedStream)
public:
    TSharedStream(const TInstanceRef& iInstance, TRef<IStream> iStream);

    void Lock() override { Mutex()->BeginWrite(); }
    void Unlock() override { Mutex()->EndWrite(); }
    // The target is clamped to 0 … size; an unknown origin leaves the position as it was.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t GetSize() override { return m_stream->GetSize(); }

    const TRef<IStream>& Stream() const { return m_stream; }

private:
    const TRef<IStream> m_stream;
    int64_t m_position = 0;
};

} // namespace kestrova
