#pragma once
// IFactory: the instance's registry of classes by category GUID and its maker of the standard
// objects (playlists, item kinds, value-tree nodes, XML documents). A category GUID is the IID of
// the interface the classes registered under it implement. Any thread may call it.

#include "core/contracts/persistent_storage.h"
#include "core/enum_set.h"
#include "core/factory_class_adapter.h"
#include "core/instance_enums.h"
#include "core/item_enums.h"
#include "core/xml.h"

#include <string>
#include <vector>

namespace kestrova {

// Declared in their own contracts, which build on this one.
class IPlaylist;
class IMultiPlaylist;
class IActionList;
class IEventList;
class IEventListItem;
class IPlaylistItem;
class IFilePlaylistItem;
class IBreakPlaylistItem;
class ICommandPlaylistItem;
class IContainerPlaylistItem;
class IRegionContainerPlaylistItem;
class IDummyPlaylistItem;
class ISilencePlaylistItem;
class IStreamPlaylistItem;

using TFactoryClassList = std::vector<TRef<IFactoryClass>>;

// The work done when an item is made from a file.
enum TFileImportTask : uint8_t {
    fitKMD,
    fitTags,
    fitNativeTags,
    fitDuration,
    fitTilde,
    fitAutoCue,
    fitDatabaseLookup,
};
using TFileImportTasks = EnumSet<TFileImportTask>;

class IFactory : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{A541E681-9795-469C-8303-E40C637A923E}");
    using S = const std::string&;

    virtual TRef<IPlaylist> CreatePlaylist() = 0;
    // A playlist whose time calculation does nothing.
    virtual TRef<IPlaylist> CreateTemporaryPlaylist() = 0;
    virtual TRef<IMultiPlaylist> CreateMultiPlaylist() = 0;
    virtual TRef<IActionList> CreateActionList() = 0;
    virtual TRef<IEventList> CreateEventList() = 0;
    virtual TRef<IFilePlaylistItem> CreateFilePlaylistItem(S iFilename,
                                                           TFileImportTasks iTasks) = 0;
    // ".TXT" files describe a text-only item; any other file is imported as a file item.
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromFile(S iFilename,
                                                           TFileImportTasks iTasks) = 0;
    // Raises "Invalid PlaylistItem Class: %s" when no item class has the element's class ID.
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromXML(const XmlNode& iNode) = 0;
    virtual TRef<IPlaylistItem> CreatePlaylistItemFromXMLString(S iXML) = 0;
    // None when no item class has the value's "Class".
    virtual TRef<IPlaylistItem>
    CreatePlaylistItemFromPersistentObject(const TRef<IPersistentObject>& iValue) = 0;
    virtual TRef<IBreakPlaylistItem> CreateBreakPlaylistItem() = 0;
    virtual TRef<ICommandPlaylistItem> CreateCommandPlaylistItem() = 0;
    virtual TRef<IContainerPlaylistItem> CreateContainerPlaylistItem() = 0;
    virtual TRef<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem() = 0;
    virtual TRef<IDummyPlaylistItem> CreateDummyPlaylistItem() = 0;
    virtual TRef<ISilencePlaylistItem> CreateSilencePlaylistItem() = 0;
    virtual TRef<IStreamPlaylistItem> CreateStreamPlaylistItem() = 0;
    virtual TRef<IPlaylist> CreatePlaylistFromFile(S iFilename) = 0;
    // A container whose entries play the hooks of iItems.
    virtual TRef<IContainerPlaylistItem> CreateHookContainer(const TRef<IPlaylist>& iItems) = 0;
    virtual TRef<IEventListItem> CreateEventListItem() = 0;
    virtual TRef<IPersistentNull> CreatePersistentNull() = 0;
    virtual TRef<IPersistentNumber> CreatePersistentNumber(double iValue) = 0;
    virtual TRef<IPersistentInteger> CreatePersistentInteger(int64_t iValue) = 0;
    virtual TRef<IPersistentString> CreatePersistentString(S iValue) = 0;
    virtual TRef<IPersistentBoolean> CreatePersistentBoolean(bool iValue) = 0;
    virtual TRef<IPersistentObject> CreatePersistentObject() = 0;
    virtual TRef<IPersistentArray> CreatePersistentArray() = 0;
    // The classes registered under iGUID, in registration-list order (priority first).
    virtual TFactoryClassList GetClasses(const TGUID& iGUID) = 0;
    // An object of the iIndex-th class of iGUID; raises EListError past the last one.
    virtual TRef<IInterface> CreateObject(const TGUID& iGUID, int32_t iIndex) = 0;
    virtual TRef<XmlDocument> CreateXMLDocument() = 0;
    virtual TRef<XmlDocument> CreateXMLDocumentFromString(S iString) = 0;
    // Initializes the class, then lists it: before the first class of lower priority, after
    // those of equal priority; priority 0 is always appended at the end.
    virtual void RegisterClass(const TGUID& iGUID, const TRef<IFactoryClass>& iClass,
                               int32_t iPriority) = 0;
    virtual TFileImportOptions GetFileImportOptions() = 0;
    virtual void SetFileImportOptions(TFileImportOptions iValue) = 0;
    virtual TPlaylistItemType GetDefaultItemType() = 0;
    virtual void SetDefaultItemType(TPlaylistItemType iValue) = 0;
    virtual std::string GetKMDFolder() = 0;
    virtual void SetKMDFolder(S iValue) = 0;
};

} // namespace kestrova
