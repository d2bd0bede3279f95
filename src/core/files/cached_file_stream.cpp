/*
 * Serves reads from the source file while a copy thread fills the cache target through a second
 * descriptor. When the copy is complete, SwitchToCopy puts a new adapter over it into m_reader, so
 * callers notice no change. m_position, m_reader and m_state are guarded by the stream's lock; the
 * copying itself runs outside it. A failed copy is logged and reading stays with the source.
 * AfterConstruction starts the thread, and BeforeDestruction must wait for it before the streams
 * go.
 */
#include "core/files/cached_file_stream.h"

#include "core/realtime_mark.h"

#include "core/files/kestrova_stream_adapter.h"
#include "core/files/temp_file_stream.h"
#include "core/format.h"
#include "core/translate.h"

#include <unistd.h>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCachedFileStream)

namespace {

// The file's extension with its dot, ".tmp" when it has none.
std::string CopySuffix(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/song" gets ".tmp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".tmp";
    return fileName.substr(dot);
}

} // namespace

TCacheTarget CreateCacheTarget(bool inMemory, const std::string& tempFolder, const std::string& suffix) {
    if (inMemory) return {std::make_unique<TBytesStream>(), {}};
    TTempFile file = CreateTempFile(tempFolder, suffix);
    return {std::make_unique<TFileStream>(file.fd, file.name), file.name};
}

TCachedFileStream::TCachedFileStream(const TInstanceRef& iInstance, const std::string& iFilename,
                                     TCachedFileOptions iOptions)
    : TMutexInstanceObject(iInstance), m_fileName(iFilename), m_lockFile(iOptions.lockFile) {
    m_source = std::make_unique<TFileStream>(iFilename, TFileStream::TOpenOptions{.readLock = m_lockFile});
    // The adapter is given a bare pointer and m_source remains the owner, so the adapter must be
    // released before m_source is.
    m_reader = MakeRef<TKestrovaStreamAdapter>(m_source.get(), false);
    if (!iOptions.cache) return;
    // A descriptor of its own has a file position of its own, so copying does not disturb the
    // reader's position.
    m_copyReader = std::make_unique<TFileStream>(iFilename, TFileStream::TOpenOptions{});
    TCacheTarget target = iOptions.targetFactory(iOptions.inMemory, iOptions.tempFolder, CopySuffix(iFilename));
    m_target = std::move(target.stream);
    m_tempFileName = std::move(target.tempFileName);
    m_copyThread = std::make_unique<TSimpleThread>(
        Format("CacheThread %s", iFilename), [this](TSimpleThread& thread) { CopyProc(thread); }, true);
}

void TCachedFileStream::AfterConstruction() {
    TMutexInstanceObject::AfterConstruction();
    // Started here rather than in the constructor, so that CopyProc finds a fully built object.
    if (m_copyThread) m_copyThread->Start();
}

void TCachedFileStream::BeforeDestruction() {
    // Stop the copy first, without the lock: its switch takes the lock.
    if (m_copyThread) m_copyThread->WaitFor();
    m_copyThread.reset();
    // The reader goes before the streams, as its adapter points to one of them.
    m_reader.Reset();
    m_source.reset();
    m_copyReader.reset();
    m_target.reset();
    if (!m_tempFileName.empty()) ::unlink(m_tempFileName.c_str());
    TMutexInstanceObject::BeforeDestruction();
}

void TCachedFileStream::CopyProc(TSimpleThread& thread) {
    try {
        std::vector<char> block(kCacheBlockSize);
        while (!thread.Terminated()) {
            // No lock is needed here: until the switch, only this thread uses m_copyReader and
            // m_target.
            int32_t got = m_copyReader->Read(block.data(), kCacheBlockSize);
            if (got == 0) break;
            m_target->Write(block.data(), got);
        }
        // A terminated copy is incomplete and must not replace the source.
        if (!thread.Terminated()) SwitchToCopy();
    } catch (const std::exception& e) {
        if (auto logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, Format(_("Error caching %s: %s"), m_fileName, e.what()));
        IMutex* m = LockWrite();
        // m_reader still reads the source here, because SwitchToCopy replaces it only after the
        // steps that can raise.
        m_state = TCacheState::csSourceAfterError;
        m->EndWrite();
    }
}

void TCachedFileStream::SwitchToCopy() {
    IMutex* m = LockWrite();
    try {
        TRef<IStream> copy = MakeRef<TKestrovaStreamAdapter>(m_target.get(), false);
        // Writing left the copy positioned at its end. If 40000 bytes have been read so far, this
        // moves it to 40000 and the next Read goes on with the following byte.
        copy->Seek(m_position, TSeekOrigin::soBeginning);
        // Must come before m_source is reset, since the old adapter points to it.
        m_reader = copy;
        m_state = TCacheState::csCopy;
        m_copyReader.reset();
        // With lockFile set the source stays open although it is no longer read, because closing
        // it would release its read lock.
        if (!m_lockFile) m_source.reset(); // the file is no longer held open
    } catch (...) {
        // Released before passing on, as the handler in CopyProc takes the lock again.
        m->EndWrite();
        throw;
    }
    m->EndWrite();
}

int64_t TCachedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    TWriteLock lock(Mutex());
    // m_position mirrors the reader's position for the switch, so each move of the reader has to
    // update it under the same lock.
    m_position = m_reader->Seek(offset, origin);
    return m_position;
}

int32_t TCachedFileStream::Read(void* buffer, int32_t count) {
    CheckNotRealTime("IStream.Read");
    TWriteLock lock(Mutex());
    int32_t got = m_reader->Read(buffer, count);
    m_position += got;
    return got;
}

int64_t TCachedFileStream::GetSize() {
    // A read lock is enough to keep the switch from replacing m_reader during the call.
    TReadLock lock(Mutex());
    return m_reader->GetSize();
}

TCacheState TCachedFileStream::State() {
    TReadLock lock(Mutex());
    return m_state;
}

} // namespace kestrova
