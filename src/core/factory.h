#pragma once
// TFactory: the instance's one factory. The instance creates it before the modules (so they can
// register their classes) and frees it at its end; it is not reference counted. One read/write
// lock guards the registrations, the creators table and the three file-import settings; objects
// are created outside it.

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/mutex.h"
#include "core/standard_creators.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// {fioImportComment, fioImportTags, fioTildeAsFadeOut, fioStripWhitespace, fioImportReplayGain,
// fioReplayGainPreventClipping, fioArtistTitleFromFilename}
inline constexpr TFileImportOptions kDefaultFileImportOptions = TFileImportOptions::FromBits(7043);

class TFactory final : public TSemiInterfacedObject, public IFactory {
public:
    // Reads the file-import settings from the instance's main configuration category.
    explicit TFactory(IInstanceData& iInstance);
    ~TFactory() override;
    TFactory(const TFactory&) = delete;
    TFactory& operator=(const TFactory&) = delete;

    // A library fills the slots of the classes it owns; the slots of AddDefaultCreators are
    // filled when the factory is made.
    void InstallCreators(const std::function<void(TStandardCreators&)>& iFill);

    TRef<IPlaylist> CreatePlaylist() override;
    TRef<IPlaylist> CreateTemporaryPlaylist() override;
    TRef<IMultiPlaylist> CreateMultiPlaylist() override;
    TRef<IActionList> CreateActionList() override;
    TRef<IEventList> CreateEventList() override;
    TRef<IFilePlaylistItem> CreateFilePlaylistItem(S iFilename, TFileImportTasks iTasks) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromFile(S iFilename, TFileImportTasks iTasks) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromXML(const XmlNode& iNode) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromXMLString(S iXML) override;
    TRef<IPlaylistItem>
    CreatePlaylistItemFromPersistentObject(const TRef<IPersistentObject>& iValue) override;
    TRef<IBreakPlaylistItem> CreateBreakPlaylistItem() override;
    TRef<ICommandPlaylistItem> CreateCommandPlaylistItem() override;
    TRef<IContainerPlaylistItem> CreateContainerPlaylistItem() override;
    TRef<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem() override;
    TRef<IDummyPlaylistItem> CreateDummyPlaylistItem() override;
    TRef<ISilencePlaylistItem> CreateSilencePlaylistItem() override;
    TRef<IStreamPlaylistItem> CreateStreamPlaylistItem() override;
    TRef<IPlaylist> CreatePlaylistFromFile(S iFilename) override;
    TRef<IContainerPlaylistItem> CreateHookContainer(const TRef<IPlaylist>& iItems) override;
    TRef<IEventListItem> CreateEventListItem() override;
    // The instance's recycle bin from the library that installed its creator; none without.
    TRef<IRecycleBinPlaylist> CreateRecycleBinPlaylist();
    TRef<IPersistentNull> CreatePersistentNull() override;
    TRef<IPersistentNumber> CreatePersistentNumber(double iValue) override;
    TRef<IPersistentInteger> CreatePersistentInteger(int64_t iValue) override;
    TRef<IPersistentString> CreatePersistentString(S iValue) override;
    TRef<IPersistentBoolean> CreatePersistentBoolean(bool iValue) override;
    TRef<IPersistentObject> CreatePersistentObject() override;
    TRef<IPersistentArray> CreatePersistentArray() override;
    TFactoryClassList GetClasses(const TGUID& iGUID) override;
    TRef<IInterface> CreateObject(const TGUID& iGUID, int32_t iIndex) override;
    TRef<XmlDocument> CreateXMLDocument() override;
    TRef<XmlDocument> CreateXMLDocumentFromString(S iString) override;
    void RegisterClass(const TGUID& iGUID, const TRef<IFactoryClass>& iClass,
                       int32_t iPriority) override;
    TFileImportOptions GetFileImportOptions() override;
    void SetFileImportOptions(TFileImportOptions iValue) override;
    TPlaylistItemType GetDefaultItemType() override;
    void SetDefaultItemType(TPlaylistItemType iValue) override;
    std::string GetKMDFolder() override;
    void SetKMDFolder(S iValue) override;

private:
    struct TClassInfo {
        TGUID category;
        TRef<IFactoryClass> factoryClass;
        int32_t priority;
    };

    TInstanceRef InstanceRef() const { return TInstanceRef(&m_instance); }
    void ReadSettings();
    // The slot's creator; raises naming the operation when no library filled it.
    template <class F> F Creator(F TStandardCreators::*slot, const char* operation);
    TRef<IFactoryClass> FindItemClass(const std::string& classID);
    // Creates and loads an item; a failure saves a bug report (debug mode) and passes on.
    template <class Load>
    TRef<IPlaylistItem> CreateLoadedItem(IFactoryClass& itemClass, const Load& load);

    IInstanceData& m_instance; // owns the factory
    TRef<IMutex> m_lock;
    std::vector<TClassInfo> m_classes;
    TStandardCreators m_creators;
    TFileImportOptions m_fileImportOptions = kDefaultFileImportOptions;
    TPlaylistItemType m_defaultItemType = pitUnknown;
    std::string m_kmdFolder;
};

// Of the classes registered under iGUID, the one with the highest class priority (the first
// among equals); none when nothing is registered.
TRef<IFactoryClass> FindBestFactoryClass(const TInstanceRef& instance, const TGUID& iGUID);

} // namespace kestrova
