#pragma once
// TFileManager: the instance's file manager. Settings come from "Kestrova" [FileManagement]
// once, when it is made; the setters change them for this run only.

#include "core/contracts/file_manager.h"
#include "core/files/network_path.h"
#include "core/update_object.h"

#include <string>

namespace kestrova {

struct TFileManagerHooks {
    TNetworkPathPredicate isNetworkPath = IsNetworkPath;
};

class TFileManager final : public TUpdateObject, public IFileManager {
    KESTROVA_CLASS(TFileManager)
public:
    explicit TFileManager(const TInstanceRef& iInstance, TFileManagerHooks iHooks = {});

    bool GetEnabled() override;
    void SetEnabled(bool iValue) override;
    TFileManagementOptions GetOptions() override;
    void SetOptions(TFileManagementOptions iValue) override;
    int32_t GetMemoryFileLimit() override;
    void SetMemoryFileLimit(int32_t iValue) override;
    // Any thread. Inside the update bracket, so two requests for one name cannot both miss
    // the open-file table.
    TRef<IStream> CreateStreamForFile(const std::string& iFilename) override;

    // Where copies and downloads go, with a trailing "/".
    std::string GetCacheDirectory();

private:
    TRef<IStream> OpenFile(const std::string& iFilename);
    TRef<IStream> Download(const std::string& iLocation);

    bool m_enabled = true;
    TFileManagementOptions m_options;
    int32_t m_memoryFileLimit = 0;
    std::string m_cacheDirectory;
    int32_t m_httpTimeout = 10000;
    TFileManagerHooks m_hooks;
};

} // namespace kestrova
