#pragma once
// TCachedFileStream: reads a file while, optionally, a copy thread copies it in 16384-byte
// blocks to memory or to a local temporary file, then switches the reader over to the copy at
// the current position. Player and decoder threads read from any thread; every Seek and Read
// holds the stream's lock, and so does the switch, so no read straddles it.

#include "core/contracts/stream.h"
#include "core/files/byte_stream.h"
#include "core/mutex_instance_object.h"
#include "core/simple_thread.h"

#include <functional>
#include <memory>
#include <string>

namespace kestrova {

enum class TCacheState : uint8_t {
    csSource,           // no copy, or the copy still running
    csCopy,             // switched to the copy
    csSourceAfterError, // the copy failed; reading goes on from the source
};

// Where a copy goes: the stream written, and the temporary file to delete afterwards (empty
// for memory).
struct TCacheTarget {
    std::unique_ptr<TByteStream> stream;
    std::string tempFileName;
};
using TCacheTargetFactory =
    std::function<TCacheTarget(bool inMemory, const std::string& tempFolder, const std::string& suffix)>;

// A memory block, or a new temporary file "<tempFolder>Kestrova-{GUID}<suffix>".
TCacheTarget CreateCacheTarget(bool inMemory, const std::string& tempFolder, const std::string& suffix);

struct TCachedFileOptions {
    bool cache = false;    // copy the file in the background
    bool inMemory = false; // the copy goes to memory instead of a temporary file
    bool lockFile = false; // keep the source write-protected while the stream lives
    std::string tempFolder; // ends with "/"
    TCacheTargetFactory targetFactory = CreateCacheTarget;
};

class TCachedFileStream final : public TMutexInstanceObject, public IStream {
    KESTROVA_CLASS(TCachedFileStream)
public:
    static constexpr int32_t kCacheBlockSize = 16384;

    // Opens the source (raises when it cannot); the copy starts in AfterConstruction.
    TCachedFileStream(const TInstanceRef& iInstance, const std::string& iFilename, TCachedFileOptions iOptions);

    // IStream; Lock and Unlock hold the stream's write lock.
    void Lock() override { Mutex()->BeginWrite(); }
    void Unlock() override { Mutex()->EndWrite(); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int64_t GetSize() override;

    TCacheState State();
    const std::string& FileName() const { return m_fileName; }

    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    // Copy thread: runs once.
    void CopyProc(TSimpleThread& thread);
    void SwitchToCopy();

    std::unique_ptr<TFileStream> m_source;
    std::unique_ptr<TFileStream> m_copyReader;
    std::unique_ptr<TByteStream> m_target;
    const std::string m_fileName;
    std::string m_tempFileName;
    std::unique_ptr<TSimpleThread> m_copyThread;
    TRef<IStream> m_reader; // an adapter over the source or, after the switch, the copy
    int64_t m_position = 0;
    const bool m_lockFile;
    TCacheState m_state = TCacheState::csSource;
};

} // namespace kestrova
