/*
 * Pairs each slot interface with a class that implements it on top of TBaseDBTemplateItem. The
 * property setters pass the new value together with cdAll to the base's Locked helpers, and the
 * matching getters read through the same helpers. A class that adds fields also overrides
 * DoAssign, DoLoadFromXML and DoSaveAsXML, so a new field has to be taken up there as well as in
 * its accessors. The interfaces are inherited virtually, which lets a base class's implementation
 * serve the interfaces its subclasses add.
 */
#pragma once
// The six kinds of hour-template slots: a random item from a folder, a specific item, three
// kinds that draw on a sub-playlist of the hour, and the region container.

#include "core/contracts/strings.h"
#include "core/shared_types.h"
#include "core/user_data_string_list.h"
#include "db/templates/db_template.h"

#include <array>
#include <memory>

namespace kestrova {

// There is no setter for the attributes: a caller edits the list that GetAttributes returns.
class IRandomDBTemplateItem : public virtual IDBTemplateItem {
public:
    KESTROVA_INTERFACE("{187C21EF-0364-4DBC-BED7-12AB6F52940E}");
    virtual std::string GetFolder() = 0;
    virtual void SetFolder(const std::string& iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    // The attribute filters (name=value); changes through it change the item.
    virtual TRef<IStrings> GetAttributes() = 0;
};

class ISpecificDBTemplateItem : public virtual IDBTemplateItem {
public:
    KESTROVA_INTERFACE("{687210A9-C4EF-4289-AD4C-C34ACF9124A2}");
    virtual std::string GetItem() = 0;
    virtual void SetItem(const std::string& iValue) = 0;
};

// What the next, all and container kinds share. Code that needs only the number can ask for this
// interface and treat the three alike.
class ISubPlaylistDBTemplateItem : public virtual IDBTemplateItem {
public:
    KESTROVA_INTERFACE("{489FD56C-491B-4296-A73B-8A143D9A8814}");
    virtual int32_t GetSubPlaylist() = 0;
    virtual void SetSubPlaylist(int32_t iValue) = 0;
};

// Adds a title, an artist and an item type to the number. The number's accessors come from the
// parent interface, so a container also answers where only a sub-playlist item is expected.
class ISubPlaylistContainerDBTemplateItem : public virtual ISubPlaylistDBTemplateItem {
public:
    KESTROVA_INTERFACE("{440AEC9E-D5F3-4A12-BD83-ECE89318A497}");
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetArtist() = 0;
    virtual void SetArtist(const std::string& iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
};

// Adds no members: the type itself is the information, and callers tell this kind from the others
// by asking for the interface.
class INextFromSubPlaylistDBTemplateItem : public virtual ISubPlaylistDBTemplateItem {
public:
    KESTROVA_INTERFACE("{A3348881-A712-4AD2-954A-1673CD6D6125}");
};

class IAllFromSubPlaylistDBTemplateItem : public virtual ISubPlaylistDBTemplateItem {
public:
    KESTROVA_INTERFACE("{D7344281-EBA5-4A4D-B2B9-5CFB1DE05BAA}");
};

// Does not derive from ISubPlaylistDBTemplateItem, because the number here depends on a region and
// a GetSubPlaylist without one would have no single answer. Code that walks the sub-playlist kinds
// through that interface has to handle this kind separately.
class IRegionContainerDBTemplateItem : public virtual IDBTemplateItem {
public:
    KESTROVA_INTERFACE("{A53CD70A-5381-45AB-96FF-F9BEA074E328}");
    // Region 0 (the common region) has no entry: both raise ERangeError for it.
    virtual int32_t GetSubPlaylist(TRegion iRegion) = 0;
    virtual void SetSubPlaylist(TRegion iRegion, int32_t iValue) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetArtist() = 0;
    virtual void SetArtist(const std::string& iValue) = 0;
    virtual TPlaylistItemType GetItemType() = 0;
    virtual void SetItemType(TPlaylistItemType iValue) = 0;
    virtual TAutoFillMethod GetAutoFillMethod() = 0;
    virtual void SetAutoFillMethod(TAutoFillMethod iValue) = 0;
};

// The one class here with its own constructor and a BeforeDestruction override; the others inherit
// the base constructors because their members need nothing beyond their initializers.
class TRandomDBTemplateItem : public TBaseDBTemplateItem, public virtual IRandomDBTemplateItem {
    KESTROVA_CLASS(TRandomDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    explicit TRandomDBTemplateItem(const TInstanceRef& iInstance);
    static std::string GetClassDescription();

    // Returned by value, so the caller's text stays as it was when another SetFolder follows.
    std::string GetFolder() override { return LockedGetString(m_folder); }
    void SetFolder(const std::string& iValue) override { LockedSetString(m_folder, iValue, cdAll); }
    TPlaylistItemType GetItemType() override { return LockedGet(m_itemType); }
    void SetItemType(TPlaylistItemType iValue) override { LockedSet(m_itemType, iValue, cdAll); }
    // Reads the member directly, not through a Locked helper: what goes out is a reference to the
    // list, not a snapshot of its contents.
    TRef<IStrings> GetAttributes() override { return m_attributes; }

    void BeforeDestruction() override;

protected:
    // The source has the general list item type, so an override must find out whether it is of
    // this kind before it can read a folder from it.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_folder;
    TPlaylistItemType m_itemType = pitUnknown;
    // Declared before m_attributes, so it is constructed first and destroyed last. Keep this
    // order: the constructor can then rely on the list being there when it sets m_attributes.
    std::shared_ptr<TUserDataStringList> m_attributesList = std::make_shared<TUserDataStringList>();
    TRef<IStrings> m_attributes;
};

class TSpecificDBTemplateItem : public TBaseDBTemplateItem,
                                public virtual ISpecificDBTemplateItem {
    KESTROVA_CLASS(TSpecificDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    using TBaseDBTemplateItem::TBaseDBTemplateItem;
    static std::string GetClassDescription();

    std::string GetItem() override { return LockedGetString(m_item); }
    void SetItem(const std::string& iValue) override { LockedSetString(m_item, iValue, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    // Empty until a setter, an assignment or a load fills it.
    std::string m_item;
};

// Keeps the number in one place, with its assignment and XML handling, for the three classes
// below. It has no GetClassDescription of its own, as it is their common base and not one of the
// six kinds.
class TBaseSubPlaylistDBTemplateItem : public TBaseDBTemplateItem,
                                       public virtual ISubPlaylistDBTemplateItem {
    KESTROVA_CLASS(TBaseSubPlaylistDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    using TBaseDBTemplateItem::TBaseDBTemplateItem;

    int32_t GetSubPlaylist() override { return LockedGetInteger(m_subPlaylist); }
    void SetSubPlaylist(int32_t iValue) override {
        LockedSetInteger(m_subPlaylist, iValue, cdAll);
    }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    int32_t m_subPlaylist = 0;
};

// GetSubPlaylist and SetSubPlaylist are not repeated here. The base class's overrides also satisfy
// the container interface, because both paths lead to one virtual ISubPlaylistDBTemplateItem; with
// plain inheritance this class would stay abstract.
class TSubPlaylistContainerDBTemplateItem : public TBaseSubPlaylistDBTemplateItem,
                                            public virtual ISubPlaylistContainerDBTemplateItem {
    KESTROVA_CLASS(TSubPlaylistContainerDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    using TBaseSubPlaylistDBTemplateItem::TBaseSubPlaylistDBTemplateItem;
    static std::string GetClassDescription();

    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(const std::string& iValue) override { LockedSetString(m_title, iValue, cdAll); }
    std::string GetArtist() override { return LockedGetString(m_artist); }
    void SetArtist(const std::string& iValue) override { LockedSetString(m_artist, iValue, cdAll); }
    TPlaylistItemType GetItemType() override { return LockedGet(m_itemType); }
    void SetItemType(TPlaylistItemType iValue) override { LockedSet(m_itemType, iValue, cdAll); }

protected:
    // The three overrides are for the fields below. The number is private to the base class, so
    // they can reach it only through the base's own versions or its accessors.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_title;
    std::string m_artist;
    TPlaylistItemType m_itemType = pitUnknown;
};

// Without fields there is nothing to add to assignment or XML: the inherited versions deal with
// the number, and only the interface and the description set this kind apart.
class TNextFromSubPlaylistDBTemplateItem : public TBaseSubPlaylistDBTemplateItem,
                                           public virtual INextFromSubPlaylistDBTemplateItem {
    KESTROVA_CLASS(TNextFromSubPlaylistDBTemplateItem)
public:
    using TBaseSubPlaylistDBTemplateItem::TBaseSubPlaylistDBTemplateItem;
    static std::string GetClassDescription();
};

// A sibling of the class above, not a subclass, so an item of one kind is never taken for the
// other.
class TAllFromSubPlaylistDBTemplateItem : public TBaseSubPlaylistDBTemplateItem,
                                          public virtual IAllFromSubPlaylistDBTemplateItem {
    KESTROVA_CLASS(TAllFromSubPlaylistDBTemplateItem)
public:
    using TBaseSubPlaylistDBTemplateItem::TBaseSubPlaylistDBTemplateItem;
    static std::string GetClassDescription();
};

// Derives straight from TBaseDBTemplateItem, since the single number of
// TBaseSubPlaylistDBTemplateItem would have no meaning beside one number per region. Title, artist
// and item type are therefore declared again here.
class TRegionContainerDBTemplateItem : public TBaseDBTemplateItem,
                                       public virtual IRegionContainerDBTemplateItem {
    KESTROVA_CLASS(TRegionContainerDBTemplateItem)
    KESTROVA_PROPERTIES()
public:
    using TBaseDBTemplateItem::TBaseDBTemplateItem;
    static std::string GetClassDescription();

    // Not inline like the other accessors, because the region must be checked before it becomes an
    // index: region 1 is index 0 and region 255 is index 254, while region 0 would give -1,
    // outside the array.
    int32_t GetSubPlaylist(TRegion iRegion) override;
    void SetSubPlaylist(TRegion iRegion, int32_t iValue) override;
    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(const std::string& iValue) override { LockedSetString(m_title, iValue, cdAll); }
    std::string GetArtist() override { return LockedGetString(m_artist); }
    void SetArtist(const std::string& iValue) override { LockedSetString(m_artist, iValue, cdAll); }
    TPlaylistItemType GetItemType() override { return LockedGet(m_itemType); }
    void SetItemType(TPlaylistItemType iValue) override { LockedSet(m_itemType, iValue, cdAll); }
    TAutoFillMethod GetAutoFillMethod() override { return LockedGet(m_autoFillMethod); }
    void SetAutoFillMethod(TAutoFillMethod iValue) override {
        LockedSet(m_autoFillMethod, iValue, cdAll);
    }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    // The published members, and "Mapping" with one member per region that has an entry.
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    // The mapping is sparse, so whoever reads it must cope with regions that are absent.
    TRef<IPersistentObject> DoSave() override;

private:
    // Entry r - 1 is region r.
    std::array<int32_t, 255> m_subPlaylists{};
    std::string m_title;
    std::string m_artist;
    TPlaylistItemType m_itemType = pitUnknown;
    TAutoFillMethod m_autoFillMethod = afmNone;
};

// Makes the six kinds known by name, for the modules that register them.
void RegisterDBTemplateItemClasses();

} // namespace kestrova
