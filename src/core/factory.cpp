/*
 * Creates playlists, items and other shared objects, either through creator functions that
 * libraries install or through classes registered under an interface identifier. Items from XML or
 * persistent data are found by class name in the class list, created and then loaded. One
 * reader-writer lock guards the creators, the class list and the settings. Creation copies the
 * creator or class reference under the lock and runs it after the lock is released, so it may call
 * back into the factory. Creators must be installed before the matching function is called.
 */
#include "core/factory.h"

#include "core/bug_report.h"
#include "core/contracts/action.h"
#include "core/contracts/event_list.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/recycle_bin_playlist.h"
#include "core/enum_config.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/item_class_names.h"
#include "core/persistent_storage.h"
#include "core/placeholder_action_list.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

TFactory::TFactory(IInstanceData& iInstance) : m_instance(iInstance), m_lock(new TRWMutex()) {
    ReadSettings();
    // Items and the instance keep action lists before the playout library installs its own.
    m_creators.CreateActionList = [](const TInstanceRef& instance) {
        return TRef<IActionList>(New<TPlaceholderActionList>(instance));
    };
    // Runs after the placeholder is set, so anything it assigns to the same slot replaces the
    // placeholder.
    ApplyDefaultCreators(m_creators);
}

TFactory::~TFactory() = default;

// Takes no lock; the constructor calls it before other threads can use the factory. Without a
// configuration the members keep their initial values.
void TFactory::ReadSettings() {
    TRef<IConfiguration> config = m_instance.GetConfig();
    if (!config)
        return;
    m_fileImportOptions =
        ReadFileImportOptions(*config, ccMain, "FileImport", kDefaultFileImportOptions);
    // A name that matches no type exactly, case included, gives pitUnknown.
    m_defaultItemType = StrToPlaylistItemType(
        config->ReadString(ccMain, "FileImport", "DefaultItemType", ""), pitUnknown);
    m_kmdFolder = config->ReadString(ccMain, "Options", "KMDFolder", "");
}

// Unlike the functions that go through Creator, a missing creator is no error here: the result is
// null and the caller has to check it.
TRef<IRecycleBinPlaylist> TFactory::CreateRecycleBinPlaylist() {
    TStandardCreators::TMaker<IRecycleBinPlaylist> create;
    {
        TReadLock lock(m_lock);
        create = m_creators.CreateRecycleBinPlaylist;
    }
    return create ? create(InstanceRef()) : nullptr;
}

// iFill runs with the write lock held, so it should only assign slots; calling the factory from it
// would ask for the same lock again. Slots it leaves alone keep their earlier creator.
void TFactory::InstallCreators(const std::function<void(TStandardCreators&)>& iFill) {
    TWriteLock lock(m_lock);
    iFill(m_creators);
}

// Returns a copy of the creator, so a later InstallCreators cannot replace it while it runs and a
// slow creation does not hold up writers. An empty slot raises ELogicError, with operation used
// only for the message.
template <class F> F TFactory::Creator(F TStandardCreators::*slot, const char* operation) {
    F creator;
    {
        TReadLock lock(m_lock);
        creator = m_creators.*slot;
    }
    if (!creator)
        throw ELogicError(
            Format(_("Factory: %s is not available, no library has registered it."), operation));
    return creator;
}

// Operation names the method, the slot and the text in the error message at once, so a new creator
// needs a slot of exactly the method's name.
#define KESTROVA_CREATOR(Interface, Operation)                                                     \
    TRef<Interface> TFactory::Operation() {                                                        \
        return Creator(&TStandardCreators::Operation, #Operation)(InstanceRef());                  \
    }
KESTROVA_CREATOR(IPlaylist, CreatePlaylist)
KESTROVA_CREATOR(IPlaylist, CreateTemporaryPlaylist)
KESTROVA_CREATOR(IMultiPlaylist, CreateMultiPlaylist)
KESTROVA_CREATOR(IActionList, CreateActionList)
KESTROVA_CREATOR(IEventList, CreateEventList)
KESTROVA_CREATOR(IBreakPlaylistItem, CreateBreakPlaylistItem)
KESTROVA_CREATOR(ICommandPlaylistItem, CreateCommandPlaylistItem)
KESTROVA_CREATOR(IContainerPlaylistItem, CreateContainerPlaylistItem)
KESTROVA_CREATOR(IRegionContainerPlaylistItem, CreateRegionContainerPlaylistItem)
KESTROVA_CREATOR(IDummyPlaylistItem, CreateDummyPlaylistItem)
KESTROVA_CREATOR(ISilencePlaylistItem, CreateSilencePlaylistItem)
KESTROVA_CREATOR(IStreamPlaylistItem, CreateStreamPlaylistItem)
KESTROVA_CREATOR(IEventListItem, CreateEventListItem)
#undef KESTROVA_CREATOR

TRef<IFilePlaylistItem> TFactory::CreateFilePlaylistItem(S iFilename, TFileImportTasks iTasks) {
    // Written out by hand because this creator takes the factory, the file name and the tasks
    // besides the instance, which the macro does not pass.
    return Creator(&TStandardCreators::CreateFilePlaylistItem,
                   "CreateFilePlaylistItem")(InstanceRef(), *this, iFilename, iTasks);
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromFile(S iFilename, TFileImportTasks iTasks) {
    if (!IsTextItemFile(iFilename))
        return CreateFilePlaylistItem(iFilename, iTasks);
    // The creator is fetched before the file is read, so a missing library is reported without
    // touching the file. iTasks has no effect on text items.
    auto create =
        Creator(&TStandardCreators::CreateTextFilePlaylistItem, "CreatePlaylistItemFromFile");
    return create(InstanceRef(), ReadTextItemFile(iFilename));
}

TRef<IPlaylist> TFactory::CreatePlaylistFromFile(S iFilename) {
    TRef<IPlaylist> playlist = CreatePlaylist();
    playlist->LoadFromFile(iFilename);
    return playlist;
}

TRef<IContainerPlaylistItem> TFactory::CreateHookContainer(const TRef<IPlaylist>& iItems) {
    return Creator(&TStandardCreators::CreateHookContainer, "CreateHookContainer")(InstanceRef(),
                                                                                   iItems);
}

// Compares IDs exactly and returns the first match in list order, so of two classes with the same
// ID the one placed earlier by RegisterClass wins. Gives null when none matches.
TRef<IFactoryClass> TFactory::FindItemClass(const std::string& classID) {
    for (const TRef<IFactoryClass>& itemClass : GetClasses(IPlaylistItem::IID))
        if (itemClass->GetClassID() == classID)
            return itemClass;
    return nullptr;
}

// Covers both creating and loading: a failure in either saves a bug report, and the bare throw
// passes the original exception on with its type intact. An unknown class is handled by the
// callers beforehand and saves no report.
template <class Load>
TRef<IPlaylistItem> TFactory::CreateLoadedItem(IFactoryClass& itemClass, const Load& load) {
    try {
        TRef<IPlaylistItem> item =
            SupportsOrRaise<IPlaylistItem>(itemClass.CreateInstance(InstanceRef()));
        load(item);
        return item;
    } catch (...) {
        SaveDebugBugReport(InstanceRef());
        throw;
    }
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXML(const XmlNode& iNode) {
    // Two forms are accepted: a PlaylistItem node carrying the class in its Class attribute, or a
    // node named after the class itself.
    std::string classID =
        iNode.NodeName() == "PlaylistItem" ? iNode.GetAttribute("Class") : iNode.NodeName();
    // Must come before the lookup, since FindItemClass knows only the IDs of registered classes.
    classID = ConvertLegacyItemClassName(classID);
    TRef<IFactoryClass> itemClass = FindItemClass(classID);
    if (!itemClass)
        throw Exception(Format(_("Invalid PlaylistItem Class: %s"), classID));
    return CreateLoadedItem(*itemClass,
                            [&](const TRef<IPlaylistItem>& item) { item->LoadFromXML(iNode); });
}

TRef<IPlaylistItem> TFactory::CreatePlaylistItemFromXMLString(S iXML) {
    TRef<XmlDocument> document = CreateXMLDocumentFromString(iXML);
    return CreatePlaylistItemFromXML(document->DocumentElement());
}

TRef<IPlaylistItem>
TFactory::CreatePlaylistItemFromPersistentObject(const TRef<IPersistentObject>& iValue) {
    // An unknown class gives null here, where CreatePlaylistItemFromXML raises an exception, so
    // the caller has to check the result.
    TRef<IFactoryClass> itemClass = FindItemClass(iValue->FindString("Class", ""));
    if (!itemClass)
        return nullptr;
    return CreateLoadedItem(*itemClass,
                            [&](const TRef<IPlaylistItem>& item) { item->Load(iValue); });
}

// The qualified name is needed in this and the following functions: unqualified, the call would
// find the member itself and recurse without end.
TRef<IPersistentNull> TFactory::CreatePersistentNull() {
    return ::kestrova::CreatePersistentNull();
}
TRef<IPersistentNumber> TFactory::CreatePersistentNumber(double iValue) {
    return ::kestrova::CreatePersistentNumber(iValue);
}
TRef<IPersistentInteger> TFactory::CreatePersistentInteger(int64_t iValue) {
    return ::kestrova::CreatePersistentInteger(iValue);
}
TRef<IPersistentString> TFactory::CreatePersistentString(S iValue) {
    return ::kestrova::CreatePersistentString(iValue);
}
TRef<IPersistentBoolean> TFactory::CreatePersistentBoolean(bool iValue) {
    return ::kestrova::CreatePersistentBoolean(iValue);
}
TRef<IPersistentObject> TFactory::CreatePersistentObject() {
    return ::kestrova::CreatePersistentObject();
}
TRef<IPersistentArray> TFactory::CreatePersistentArray() {
    return ::kestrova::CreatePersistentArray();
}

// Returns a copy in list order, so callers can walk it and call into the classes without holding
// the lock.
TFactoryClassList TFactory::GetClasses(const TGUID& iGUID) {
    TReadLock lock(m_lock);
    TFactoryClassList classes;
    for (const TClassInfo& info : m_classes)
        if (info.category == iGUID)
            classes.push_back(info.factoryClass);
    return classes;
}

// iIndex counts only the classes of the given category. With categories A, B, A, index 1 of A
// skips B and picks the third entry. A negative or too large index finds nothing and raises
// EListError.
TRef<IInterface> TFactory::CreateObject(const TGUID& iGUID, int32_t iIndex) {
    TRef<IFactoryClass> found;
    {
        TReadLock lock(m_lock);
        int32_t index = 0;
        for (const TClassInfo& info : m_classes) {
            if (info.category != iGUID)
                continue;
            if (index++ == iIndex) {
                found = info.factoryClass;
                break;
            }
        }
    }
    if (!found)
        throw EListError(_("Factory: List index out of bounds."));
    return found->CreateInstance(InstanceRef());
}

TRef<XmlDocument> TFactory::CreateXMLDocument() {
    return XmlDocument::Create();
}

TRef<XmlDocument> TFactory::CreateXMLDocumentFromString(S iString) {
    return LoadXMLString(iString);
}

void TFactory::RegisterClass(const TGUID& iGUID, const TRef<IFactoryClass>& iClass,
                             int32_t iPriority) {
    TWriteLock lock(m_lock);
    // Runs before the class is listed, so one that throws here is never registered. The write lock
    // is held, so InitializeClass must not call factory functions that take it.
    iClass->InitializeClass(InstanceRef());
    TClassInfo info{iGUID, iClass, iPriority};
    // A non-zero priority goes before the first lower one and after its equals: adding 5 to 10, 5,
    // 0 gives 10, 5, 5, 0. Priority 0 is appended at the end without a search.
    auto at = m_classes.end();
    if (iPriority != 0)
        at = std::find_if(m_classes.begin(), m_classes.end(),
                          [&](const TClassInfo& other) { return other.priority < iPriority; });
    m_classes.insert(at, std::move(info));
}

TFileImportOptions TFactory::GetFileImportOptions() {
    TReadLock lock(m_lock);
    return m_fileImportOptions;
}

// Changes only the value in memory; nothing is written to the configuration here.
void TFactory::SetFileImportOptions(TFileImportOptions iValue) {
    TWriteLock lock(m_lock);
    m_fileImportOptions = iValue;
}

TPlaylistItemType TFactory::GetDefaultItemType() {
    TReadLock lock(m_lock);
    return m_defaultItemType;
}

void TFactory::SetDefaultItemType(TPlaylistItemType iValue) {
    TWriteLock lock(m_lock);
    m_defaultItemType = iValue;
}

// Returns a copy made under the lock, so a later SetKMDFolder cannot change the text the caller
// holds.
std::string TFactory::GetKMDFolder() {
    TReadLock lock(m_lock);
    return m_kmdFolder;
}

void TFactory::SetKMDFolder(S iValue) {
    TWriteLock lock(m_lock);
    m_kmdFolder = iValue;
}

// Ranks by the priority the class itself reports, not the one given to RegisterClass. Only a
// strictly higher priority replaces the current best, so with 3, 7, 7 the first 7 wins. The test
// for an empty best lets a first candidate with a negative priority count; no candidates give
// null.
TRef<IFactoryClass> FindBestFactoryClass(const TInstanceRef& instance, const TGUID& iGUID) {
    TRef<IFactoryClass> best;
    int32_t bestPriority = 0;
    for (const TRef<IFactoryClass>& candidate : instance->GetFactory()->GetClasses(iGUID)) {
        int32_t priority = candidate->GetClassPriority();
        if (!best || priority > bestPriority) {
            best = candidate;
            bestPriority = priority;
        }
    }
    return best;
}

} // namespace kestrova
