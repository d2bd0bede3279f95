#pragma once
// TFilePlaylistItem: the item that plays one audio file, the commonest item of every playlist.
// To the cueable item it adds the location, in-memory data for "ram:" locations, the file-type
// handler that reads and writes the file's tags, the metadata sidecar (".kmd"), cue positions
// from a "~" suffix of the name, automatic cueing and the building of its audio source.
// The sidecar and tilde parts are in file_playlist_item_sidecar.cpp.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/cueable_playlist_item.h"

namespace kestrova {

class TFilePlaylistItem : public TCueablePlaylistItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TFilePlaylistItem)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    static std::string GetClassID() { return "File"; }
    static std::string GetClassDescription();
    // Class level: true for every extension.
    static bool SupportsExtension(const std::string& iExtension) { return true; }
    // The factory class of a file item class T.
    template <class T> static TRef<IFactoryClass> FactoryClassOf();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TFilePlaylistItem>(); }

    void BeforeDestruction() override;

    TPlaylistItemCapabilities GetCapabilities() override;
    // Builds a source on the "ErrorCheck" device and takes its duration; false when that fails.
    bool ErrorCheck() override;
    std::string GetSummary() override { return GetFilename(); }
    TRef<IAudioSource> BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                   const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    // Raises "Auto Cue is not available." without an auto-cue engine class.
    void AutoSearchPosition(TCuePositionType iType) override;

    std::string GetFilename() override { return LockedGetString(m_filename); }
    void SetFilename(const std::string& iValue) override;
    TRef<IStream> GetFileData() override;
    void SetFileData(const TRef<IStream>& iValue) override;
    std::string GetFileTagData(const std::string& iName) override;
    bool LoadKMD() override;
    void SaveKMD() override;
    TCuePositionTypes UpdateTilde() override;
    TRef<IFileTypeHandler> GetFileTypeHandler() override;
    TRef<IStream> CreateFileStream() override;

    // With pioExpandVariables the variables of the name expanded (values cannot add folders),
    // for this item at the program clock's time; otherwise the name itself.
    std::string GetExpandedFilename();

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    // The sidecar's name for writing (the KMD folder when one is set) and for reading.
    std::string SidecarName(bool iForReading);

    std::string m_filename;
    TRef<IStream> m_fileData;
    TRef<IFileTypeHandler> m_fileTypeHandler;
};

class TFilePlaylistItemClassAdapter : public TFactoryClassAdapter,
                                      public virtual IFilePlaylistItemClass {
public:
    using TSupportsExtension = bool (*)(const std::string& iExtension);
    TFilePlaylistItemClassAdapter(const TInstanceObjectClass& objectClass,
                                  TSupportsExtension supportsExtension)
        : TFactoryClassAdapter(objectClass), m_supportsExtension(supportsExtension) {}
    bool SupportsExtension(const std::string& iExtension) override {
        return m_supportsExtension(iExtension);
    }

private:
    TSupportsExtension m_supportsExtension;
};

template <class T> TRef<IFactoryClass> TFilePlaylistItem::FactoryClassOf() {
    return TRef<IFactoryClass>(new TFilePlaylistItemClassAdapter(T::Class(), &T::SupportsExtension));
}

// The same item for files reached over the network, under its own class ID.
class TNetworkFilePlaylistItem : public TFilePlaylistItem {
    KESTROVA_CLASS(TNetworkFilePlaylistItem)
public:
    using TFilePlaylistItem::TFilePlaylistItem;
    static std::string GetClassID() { return "NetworkFile"; }
    static std::string GetClassDescription();
    static TRef<IFactoryClass> FactoryClass() { return FactoryClassOf<TNetworkFilePlaylistItem>(); }
};

} // namespace kestrova
