#pragma once
// IFileManager: opens every file an item plays through one place, which may copy network or
// small files in the background, keep the source write-protected, download "http", "https" and
// "ftp" locations, and share one opened file between all readers of the same name.

#include "core/contracts/stream.h"
#include "core/instance_enums.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IFileManager : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{EE0C18B4-F30D-4D36-A4E0-1CB89024D36F}");
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
    virtual TFileManagementOptions GetOptions() = 0;
    virtual void SetOptions(TFileManagementOptions iValue) = 0;
    virtual int32_t GetMemoryFileLimit() = 0; // kilobytes (1024 bytes); 0: no memory copies
    virtual void SetMemoryFileLimit(int32_t iValue) = 0;
    // A new reader of its own position over the file, URL download or shared open file.
    virtual TRef<IStream> CreateStreamForFile(const std::string& iFilename) = 0;
};

} // namespace kestrova
