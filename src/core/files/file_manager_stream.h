#pragma once
// TFileManagerStream: the stream of the request that opened a file, registered in the
// process-wide open-file table while it lives, so that later requests for the same name share
// its source (the cached stream or download) instead of opening the file again.

#include "core/contracts/stream.h"

#include <atomic>
#include <string>

namespace kestrova {

class TFileManagerStream final : public IStream {
public:
    // Registers the new stream under iFilename (replacing an entry that is on its way out).
    static TRef<TFileManagerStream> Create(const std::string& iFilename, TRef<IStream> iSource);
    // The source of the live entry for iFilename, or null. A stream whose last reference is
    // being released at that moment counts as gone: it is never revived.
    static TRef<IStream> FindSource(const std::string& iFilename);
    // How many streams the table holds.
    static size_t OpenCount();

    int32_t AddRef() override;
    // The last release removes the stream from the table, then frees it.
    int32_t Release() override;

    void Lock() override { m_source->Lock(); }
    void Unlock() override { m_source->Unlock(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_source->Seek(offset, origin); }
    int32_t Read(void* buffer, int32_t count) override { return m_source->Read(buffer, count); }
    int64_t GetSize() override { return m_source->GetSize(); }

    const TRef<IStream>& Source() const { return m_source; }

private:
    TFileManagerStream(std::string iFilename, TRef<IStream> iSource);
    ~TFileManagerStream() override = default;
    // Adds a reference unless the count has already dropped to 0.
    bool TryAddRef();

    std::atomic<int32_t> m_refCount{1};
    const std::string m_fileName;
    const TRef<IStream> m_source;
};

} // namespace kestrova
