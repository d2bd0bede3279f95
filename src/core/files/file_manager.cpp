#include "core/files/file_manager.h"

#include "core/files/byte_stream.h"
#include "core/files/cached_file_stream.h"
#include "core/files/file_manager_stream.h"
#include "core/files/kestrova_stream_adapter.h"
#include "core/files/shared_stream.h"
#include "core/files/temp_file_stream.h"
#include "core/files/url_download.h"
#include "core/paths.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TFileManager)

namespace {

constexpr const char* kSection = "FileManagement";
constexpr TChangeFlags kAllChanges = 0xFFFFFFFFu;

} // namespace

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
    } else {
        m_options.Include(fmoCacheNetworkFiles);
    }
    m_cacheDirectory = IncludeTrailingPathDelimiter(cacheDirectory);
    if (!m_hooks.isNetworkPath) m_hooks.isNetworkPath = IsNetworkPath;
}

bool TFileManager::GetEnabled() { return LockedGet(m_enabled); }
void TFileManager::SetEnabled(bool iValue) { LockedSet(m_enabled, iValue, kAllChanges); }
TFileManagementOptions TFileManager::GetOptions() { return LockedGet(m_options); }
void TFileManager::SetOptions(TFileManagementOptions iValue) { LockedSet(m_options, iValue, kAllChanges); }
int32_t TFileManager::GetMemoryFileLimit() { return LockedGet(m_memoryFileLimit); }
void TFileManager::SetMemoryFileLimit(int32_t iValue) { LockedSet(m_memoryFileLimit, iValue, kAllChanges); }
std::string TFileManager::GetCacheDirectory() { return LockedGet(m_cacheDirectory); }

TRef<IStream> TFileManager::CreateStreamForFile(const std::string& iFilename) {
    TUpdateBracket bracket(this);
    if (TRef<IStream> shared = TFileManagerStream::FindSource(iFilename))
        return New<TSharedStream>(Instance(), shared);
    TRef<IStream> source;
    switch (GetLocationKind(iFilename)) {
    case lkEmpty: throw Exception(_("No filename given"));
    case lkDatabase: throw Exception(_("Not implemented."));
    case lkMemory: throw Exception(_("Cannot access RAM data from here."));
    case lkNetwork: source = Download(iFilename); break;
    case lkFile: source = OpenFile(iFilename); break;
    }
    TRef<IStream> registered = TFileManagerStream::Create(iFilename, source);
    return New<TSharedStream>(Instance(), registered);
}

TRef<IStream> TFileManager::OpenFile(const std::string& iFilename) {
    int64_t size = TFileStream(iFilename, {}).GetSize();
    TCachedFileOptions options;
    options.lockFile = m_options.Contains(fmoLockFiles);
    options.tempFolder = m_cacheDirectory;
    if (m_memoryFileLimit >= 1 && size <= int64_t{m_memoryFileLimit} * 1024) {
        options.cache = true;
        options.inMemory = true;
    } else if (m_options.Contains(fmoCacheNetworkFiles) && m_hooks.isNetworkPath(iFilename)) {
        options.cache = true;
    }
    return New<TCachedFileStream>(Instance(), iFilename, options);
}

TRef<IStream> TFileManager::Download(const std::string& iLocation) {
    TTempFile file = CreateTempFile(m_cacheDirectory, ".tmp");
    // Owned from here on, so a failed download deletes its file too.
    auto stream = std::make_unique<TTempFileStream>(file);
    DownloadLocation(iLocation, file.fd, TDownloadOptions{.timeoutMs = m_httpTimeout});
    stream->Seek(0, TSeekOrigin::soBeginning);
    return MakeRef<TKestrovaStreamAdapter>(std::move(stream));
}

} // namespace kestrova
