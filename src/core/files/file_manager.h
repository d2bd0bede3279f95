#pragma once
// TFileManager: the instance's file manager. Settings come from "Kestrova" [FileManagement]
// once, when it is made; the setters change them for this run only.

#include "core/contracts/file_manager.h"
#include "core/files/network_path.h"
#include "core/update_object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kestrova {

struct TFileManagerHooks {
    TNetworkPathPredicate isNetworkPath = IsNetworkPath;
    // Called on a requesting thread that is about to wait for an open of the same name that
    // another request is running.
    std::function<void(const std::string& iFilename)> joinedOpen = nullptr;
};

class TFileManager final : public TUpdateObject, public IFileManager {
    KESTROVA_CLASS(TFileManager)
public:
    // Downloads slower than this many bytes per second for "LowSpeedTime" seconds end.
    static constexpr int32_t kLowSpeedLimit = 1024;

    explicit TFileManager(const TInstanceRef& iInstance, TFileManagerHooks iHooks = {});

    bool GetEnabled() override;
    void SetEnabled(bool iValue) override;
    TFileManagementOptions GetOptions() override;
    void SetOptions(TFileManagementOptions iValue) override;
    int32_t GetMemoryFileLimit() override;
    void SetMemoryFileLimit(int32_t iValue) override;
    // Any thread. The update bracket is held only to look a name up and to publish what was
    // opened; the opening itself (a download may take minutes) runs outside it. A request for
    // a name whose open is under way waits for that open and shares its result.
    TRef<IStream> CreateStreamForFile(const std::string& iFilename) override;

    // Where copies and downloads go, with a trailing "/".
    std::string GetCacheDirectory();
    // The most bytes a download may have ("MaxDownloadSize").
    int64_t GetMaxDownloadSize();

private:
    struct TOpenSettings {
        TFileManagementOptions options;
        int32_t memoryFileLimit = 0;
        std::string cacheDirectory;
        int32_t httpTimeout = 0;
        int64_t maxDownloadSize = 0;
        int32_t lowSpeedTime = 0;
    };
    struct TPendingOpen;

    TRef<IStream> OpenSource(const std::string& iFilename, const TOpenSettings& iSettings);
    TRef<IStream> OpenFile(const std::string& iFilename, const TOpenSettings& iSettings);
    TRef<IStream> Download(const std::string& iLocation, const TOpenSettings& iSettings);

    bool m_enabled = true;
    TFileManagementOptions m_options;
    int32_t m_memoryFileLimit = 0;
    std::string m_cacheDirectory;
    int32_t m_httpTimeout = 10000;
    int64_t m_maxDownloadSize = int64_t{2} * 1024 * 1024 * 1024;
    int32_t m_lowSpeedTime = 30; // seconds
    TFileManagerHooks m_hooks;
    // The opens under way, by name.
    std::map<std::string, std::shared_ptr<TPendingOpen>> m_pendingOpens;
};

} // namespace kestrova
