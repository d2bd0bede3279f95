/*
 * Opens a name once and hands each request a TSharedStream over the result. A request looks first
 * for a live TFileManagerStream, then for a TPendingOpen, and only when both are absent opens the
 * source itself through OpenSource, which leads to OpenFile or Download. The two lookups sit in
 * one update bracket, as do registering the source and dropping the pending entry. Settings are
 * copied under the bracket, so an open under way keeps the values it began with.
 */
#include "core/files/file_manager.h"

#include "core/files/byte_stream.h"
#include "core/files/cached_file_stream.h"
#include "core/files/file_manager_stream.h"
#include "core/files/kestrova_stream_adapter.h"
#include "core/files/shared_stream.h"
#include "core/files/temp_file_stream.h"
#include "core/files/url_download.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/translate.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace kestrova {

KESTROVA_CLASS_IMPL(TFileManager)

namespace {

constexpr const char* kSection = "FileManagement";
constexpr TChangeFlags kAllChanges = 0xFFFFFFFFu;

} // namespace

// One open under way. Requests for the same name that arrive meanwhile wait here instead of
// opening (or downloading) the name a second time, and share the source or the error.
struct TFileManager::TPendingOpen {
    // Called by the opener after its entry has left m_pendingOpens, so no new waiter can join by
    // then.
    void Finish(TRef<IStream> iSource, std::exception_ptr iError) {
        {
            std::lock_guard guard(lock);
            source = std::move(iSource);
            error = std::move(iError);
            finished = true;
        }
        done.notify_all();
    }

    TRef<IStream> Wait() {
        std::unique_lock guard(lock);
        // The predicate covers a Finish that ran before this call, when no further notice would
        // come, and spurious wake-ups.
        done.wait(guard, [this] { return finished; });
        if (error) std::rethrow_exception(error);
        return source;
    }

    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    TRef<IStream> source;
    std::exception_ptr error;
};

TFileManager::TFileManager(const TInstanceRef& iInstance, TFileManagerHooks iHooks)
    : TUpdateObject(iInstance), m_hooks(std::move(iHooks)) {
    std::string cacheDirectory = GetTempFolder();
    if (auto config = iInstance->GetConfig()) {
        m_enabled = config->ReadOnOff(ccMain, kSection, "Enabled", true);
        if (config->ReadOnOff(ccMain, kSection, "CacheNetworkFiles", true))
            m_options.Include(fmoCacheNetworkFiles);
        if (config->ReadOnOff(ccMain, kSection, "LockFiles", false))
            m_options.Include(fmoLockFiles);
        m_memoryFileLimit = config->ReadInteger(ccMain, kSection, "MemoryFileLimit", 0);
        cacheDirectory = config->ReadString(ccMain, kSection, "CacheDirectory", cacheDirectory);
        m_httpTimeout = config->ReadInteger(ccMain, "Options", "HTTPTimeout", 10000);
        int64_t maxDownloadSize = 0;
        // The limit may exceed 32 bits; its default is 2 TiB. Zero and negative numbers keep the
        // default, since DownloadLocation takes 0 as no bound at all.
        if (TryStrToInt64(config->ReadString(ccMain, kSection, "MaxDownloadSize", ""), maxDownloadSize) &&
            maxDownloadSize > 0)
            m_maxDownloadSize = maxDownloadSize;
        // At least 1, because 0 would switch the low-speed bound off: a configured 0 becomes 1
        // second.
        m_lowSpeedTime = std::max(1, config->ReadInteger(ccMain, kSection, "LowSpeedTime", m_lowSpeedTime));
    } else {
        m_options.Include(fmoCacheNetworkFiles);
    }
    // CreateTempFile joins folder and name without adding a separator, so the delimiter must be
    // there.
    m_cacheDirectory = IncludeTrailingPathDelimiter(cacheDirectory);
    // A caller can pass hooks with an empty predicate, and calling an empty std::function throws.
    if (!m_hooks.isNetworkPath) m_hooks.isNetworkPath = IsNetworkPath;
}

bool TFileManager::GetEnabled() { return LockedGet(m_enabled); }
void TFileManager::SetEnabled(bool iValue) { LockedSet(m_enabled, iValue, kAllChanges); }
TFileManagementOptions TFileManager::GetOptions() { return LockedGet(m_options); }
void TFileManager::SetOptions(TFileManagementOptions iValue) { LockedSet(m_options, iValue, kAllChanges); }
int32_t TFileManager::GetMemoryFileLimit() { return LockedGet(m_memoryFileLimit); }
void TFileManager::SetMemoryFileLimit(int32_t iValue) { LockedSet(m_memoryFileLimit, iValue, kAllChanges); }
std::string TFileManager::GetCacheDirectory() { return LockedGet(m_cacheDirectory); }
int64_t TFileManager::GetMaxDownloadSize() { return LockedGet(m_maxDownloadSize); }

TRef<IStream> TFileManager::CreateStreamForFile(const std::string& iFilename) {
    std::shared_ptr<TPendingOpen> pending;
    bool opener = false;
    TOpenSettings settings;
    {
        TUpdateBracket bracket(this);
        if (TRef<IStream> shared = TFileManagerStream::FindSource(iFilename))
            return New<TSharedStream>(Instance(), shared);
        // try_emplace leaves an existing entry alone, so one request per open sees added as true;
        // the null pointer it inserts is filled before the bracket ends.
        auto [it, added] = m_pendingOpens.try_emplace(iFilename);
        if (added) {
            it->second = std::make_shared<TPendingOpen>();
            settings = {m_options, m_memoryFileLimit, m_cacheDirectory, m_httpTimeout, m_maxDownloadSize, m_lowSpeedTime};
        }
        pending = it->second;
        opener = added;
    }
    if (!opener) {
        if (m_hooks.joinedOpen) m_hooks.joinedOpen(iFilename);
        return New<TSharedStream>(Instance(), pending->Wait());
    }

    TRef<IStream> source;
    std::exception_ptr error;
    // The error is held back rather than left to propagate, because the pending entry must go and
    // the waiters must be woken first; otherwise they would wait for ever.
    try {
        source = OpenSource(iFilename, settings);
    } catch (...) {
        error = std::current_exception();
    }
    TRef<IStream> registered;
    {
        TUpdateBracket bracket(this);
        // Registered before the pending entry goes, so a request never misses both.
        if (source) registered = TFileManagerStream::Create(iFilename, source);
        // Erased after a failure too, so the next request for the name tries a new open. Waiters
        // keep the object alive through their own shared_ptr.
        m_pendingOpens.erase(iFilename);
    }
    pending->Finish(source, error);
    if (error) std::rethrow_exception(error);
    // The opener's view holds the registered stream, which keeps the name findable; waiters and
    // later requests hold only the source.
    return New<TSharedStream>(Instance(), registered);
}

// Runs outside the update bracket.
TRef<IStream> TFileManager::OpenSource(const std::string& iFilename, const TOpenSettings& iSettings) {
    switch (GetLocationKind(iFilename)) {
    case lkEmpty: throw Exception(_("No filename given"));
    case lkDatabase: throw Exception(_("Not implemented."));
    case lkMemory: throw Exception(_("Cannot access RAM data from here."));
    case lkNetwork: return Download(iFilename, iSettings);
    case lkFile: break;
    }
    return OpenFile(iFilename, iSettings);
}

TRef<IStream> TFileManager::OpenFile(const std::string& iFilename, const TOpenSettings& iSettings) {
    int64_t size = TFileStream(iFilename, {}).GetSize();
    TCachedFileOptions options;
    options.lockFile = iSettings.options.Contains(fmoLockFiles);
    options.tempFolder = iSettings.cacheDirectory;
    // The limit counts units of 1024 bytes, and a file of exactly that size still qualifies: 512
    // admits up to 524288 bytes. The product is taken in 64 bits, as a limit of 3000000 gives
    // 3072000000, past the int32_t range. A small file skips the network test.
    if (iSettings.memoryFileLimit >= 1 && size <= int64_t{iSettings.memoryFileLimit} * 1024) {
        options.cache = true;
        options.inMemory = true;
    } else if (iSettings.options.Contains(fmoCacheNetworkFiles) && m_hooks.isNetworkPath(iFilename)) {
        options.cache = true;
    }
    return New<TCachedFileStream>(Instance(), iFilename, options);
}

TRef<IStream> TFileManager::Download(const std::string& iLocation, const TOpenSettings& iSettings) {
    TTempFile file = CreateTempFile(iSettings.cacheDirectory, ".tmp");
    // Owned from here on, so a failed download deletes its file too: no partial download
    // stays in the cache.
    auto stream = std::make_unique<TTempFileStream>(file);
    DownloadLocation(iLocation, file.fd,
                     TDownloadOptions{.timeoutMs = iSettings.httpTimeout,
                                      .maxSize = iSettings.maxDownloadSize,
                                      .lowSpeedLimit = kLowSpeedLimit,
                                      .lowSpeedTimeSec = iSettings.lowSpeedTime});
    // The transfer wrote through the same descriptor and left its offset behind the last byte.
    stream->Seek(0, TSeekOrigin::soBeginning);
    return MakeRef<TKestrovaStreamAdapter>(std::move(stream));
}

} // namespace kestrova
