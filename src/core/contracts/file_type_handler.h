#pragma once
// IFileTypeHandler: reads the duration and tags of one audio file into its file item and, for
// some types, writes tags back. Handler classes are registered in the factory under this
// interface's GUID; for each file item the class whose SupportsItem scores highest serves it.

#include "core/enum_set.h"
#include "core/factory_class_adapter.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IFilePlaylistItem;

enum TFileTypeHandlerCapability : uint8_t {
    fthcReadDuration,
    fthcReadTags,
    fthcWriteTags,
    fthcReadNativeTags,
    fthcGetTagData,
};
using TFileTypeHandlerCapabilities = EnumSet<TFileTypeHandlerCapability>;

class IFileTypeHandler : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{CF882EA3-2608-46F9-9B0C-BA0FF86F97D2}");
    virtual void SetItem(const TRef<IFilePlaylistItem>& iItem) = 0;
    // Callers ask this before calling any of the operations below.
    virtual TFileTypeHandlerCapabilities GetCapabilities() = 0;
    virtual void ReadDuration() = 0;
    // True when the tags held a complete item description.
    virtual bool ReadTags() = 0;
    virtual void WriteTags() = 0;
    virtual void ReadNativeTags() = 0;
    virtual std::string GetTagData(const std::string& iName) = 0;
};

class IFileTypeHandlerClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{27F03197-60FE-4C44-9DEA-FAE500B36BFC}");
    // The class's score for the item: 0 when it cannot serve it, higher wins.
    virtual int32_t SupportsItem(const TRef<IFilePlaylistItem>& iItem) = 0;
};

} // namespace kestrova
