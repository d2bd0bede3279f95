/*
 * Implements the kinds of template slots: a random item from a folder, a specific item, slots that
 * name a sub-playlist, and a container with a sub-playlist per region. A kind with fields of its
 * own follows one pattern: assigning, loading and saving call the parent first and then handle the
 * added fields, and assigning goes on only when the source supports the kind's interface. The
 * loaders also accept older names, while the savers write the current ones. The random slot shares
 * an editable list with its callers, and the region container has its region table in two stored
 * forms, XML and persistent object.
 */
#include "db/templates/db_template_items.h"

#include "core/enum_names.h"
#include "core/factory_class_adapter.h"
#include "core/interface_cast.h"
#include "core/known_classes.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TRandomDBTemplateItem)
KESTROVA_CLASS_IMPL(TSpecificDBTemplateItem)
KESTROVA_CLASS_IMPL(TBaseSubPlaylistDBTemplateItem)
KESTROVA_CLASS_IMPL(TSubPlaylistContainerDBTemplateItem)
KESTROVA_CLASS_IMPL(TNextFromSubPlaylistDBTemplateItem)
KESTROVA_CLASS_IMPL(TAllFromSubPlaylistDBTemplateItem)
KESTROVA_CLASS_IMPL(TRegionContainerDBTemplateItem)

namespace {

// "Type" of template XML: the stored names matched exactly, anything else is no type.
TPlaylistItemType DBTemplateItemTypeFromXML(const std::string& iText) {
    return StrToPlaylistItemType(iText, pitUnknown);
}

// pitUnknown stands for no type and is stored as no attribute at all, which the reader above turns
// back into pitUnknown.
void SetDBTemplateItemTypeAttribute(const XmlElement& iElement, TPlaylistItemType iType) {
    if (iType != pitUnknown)
        iElement.SetAttribute("Type", PlaylistItemTypeToStr(iType));
}

void SetDBTemplateTextAttribute(const XmlElement& iElement, const char* iName,
                                const std::string& iValue) {
    if (!iValue.empty())
        iElement.SetAttribute(iName, iValue);
}

// Regions count from 1 and the table from 0: region 1 lies at index 0 and region 255 at index 254.
// Region 0 would reach outside the table, so it is refused before the index is formed.
void CheckDBTemplateRegion(TRegion iRegion) {
    if (iRegion == 0)
        throw ERangeError(_("Range check error"));
}

} // namespace

// TRandomDBTemplateItem

const TPropertyTable& TRandomDBTemplateItem::Properties() {
    using T = TRandomDBTemplateItem;
    // "Attributes" has a getter alone: the list is edited in place and not replaced.
    static const TPropertyTable table(
        &TBaseDBTemplateItem::Properties(),
        {
            Property<T>("Folder", &T::GetFolder, &T::SetFolder),
            Property<T>("ItemType", &T::GetItemType, &T::SetItemType),
            Property<T>("Attributes", &T::GetAttributes),
        });
    return table;
}

TRandomDBTemplateItem::TRandomDBTemplateItem(const TInstanceRef& iInstance)
    : TBaseDBTemplateItem(iInstance) {
    // An edit through the handed-out list is a change of the item.
    m_attributesList->OnChange = [this](TStringListEx&) {
        // The callback holds a plain pointer to the item, which is why BeforeDestruction has to
        // clear it. The bracket is opened before the flags are added and closes at the end of the
        // callback, so the change lies within one update.
        TUpdateBracket bracket(this);
        AddChangeFlags(cdAll);
    };
    // The adapter gets the item's own mutex, so that edits by a holder of the list and access to
    // the item go through one lock.
    m_attributes = TStringsAdapter::CreateWrapper(m_attributesList, TRef<IMutex>(Mutex()));
}

void TRandomDBTemplateItem::BeforeDestruction() {
    {
        // The list may outlive the item through its adapter; it must not report to it then.
        TWriteLock lock(Mutex());
        m_attributesList->OnChange = nullptr;
    }
    TBaseDBTemplateItem::BeforeDestruction();
}

std::string TRandomDBTemplateItem::GetClassDescription() {
    return _("Random item from folder");
}

void TRandomDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::DoAssign(iItem);
    auto source = Supports<IRandomDBTemplateItem>(iItem);
    if (!source)
        return;
    m_folder = source->GetFolder();
    m_itemType = source->GetItemType();
    // Assigned into the item's own list. Taking over the source's reference instead would leave
    // both items editing one list.
    m_attributes->Assign(source->GetAttributes());
}

void TRandomDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseDBTemplateItem::DoLoadFromXML(iXML);
    // Cleared up front, because a slot without an "Attributes" child would otherwise keep the
    // entries from before the load.
    m_attributesList->Clear();
    m_folder = iXML.GetAttribute("Folder");
    m_itemType = DBTemplateItemTypeFromXML(iXML.GetAttribute("Type"));
    // Child elements are read after the attributes and win: a "Folder" attribute "A" with a
    // "Folder" child "B" gives "B".
    for (const XmlElement& child : iXML.ChildElements()) {
        const std::string name = child.NodeName();
        if (name == "Attributes")
            m_attributesList->LoadFromXML(child);
        else if (name == "Folder")
            m_folder = child.Text();
        else if (name == "Type")
            m_itemType = DBTemplateItemTypeFromXML(child.Text());
    }
}

XmlElement TRandomDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseDBTemplateItem::DoSaveAsXML(iDocument);
    element.SetAttribute("Folder", m_folder);
    SetDBTemplateItemTypeAttribute(element, m_itemType);
    if (m_attributesList->Count() > 0)
        element.AppendChild(m_attributesList->SaveAsXML(iDocument));
    return element;
}

// TSpecificDBTemplateItem

const TPropertyTable& TSpecificDBTemplateItem::Properties() {
    using T = TSpecificDBTemplateItem;
    static const TPropertyTable table(&TBaseDBTemplateItem::Properties(),
                                      {Property<T>("Item", &T::GetItem, &T::SetItem)});
    return table;
}

std::string TSpecificDBTemplateItem::GetClassDescription() {
    return _("Specific item");
}

void TSpecificDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::DoAssign(iItem);
    // A source of another kind passes on the common fields alone, and m_item stays as it is.
    if (auto source = Supports<ISpecificDBTemplateItem>(iItem))
        m_item = source->GetItem();
}

void TSpecificDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseDBTemplateItem::DoLoadFromXML(iXML);
    m_item = iXML.GetAttribute("Item");
}

XmlElement TSpecificDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseDBTemplateItem::DoSaveAsXML(iDocument);
    element.SetAttribute("Item", m_item);
    return element;
}

// TBaseSubPlaylistDBTemplateItem

const TPropertyTable& TBaseSubPlaylistDBTemplateItem::Properties() {
    using T = TBaseSubPlaylistDBTemplateItem;
    static const TPropertyTable table(
        &TBaseDBTemplateItem::Properties(),
        {Property<T>("SubPlaylist", &T::GetSubPlaylist, &T::SetSubPlaylist)});
    return table;
}

void TBaseSubPlaylistDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::DoAssign(iItem);
    if (auto source = Supports<ISubPlaylistDBTemplateItem>(iItem))
        m_subPlaylist = source->GetSubPlaylist();
}

void TBaseSubPlaylistDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseDBTemplateItem::DoLoadFromXML(iXML);
    // The older "Category" first, so that "SubPlaylist" wins where both are there.
    m_subPlaylist = SafeStrToInt(iXML.GetAttribute("Category"), m_subPlaylist);
    // Both reads fall back on the value so far: "Category" 7 alone gives 7, "SubPlaylist" 9 beside
    // it gives 9, and with neither the number from before the load stays.
    m_subPlaylist = SafeStrToInt(iXML.GetAttribute("SubPlaylist"), m_subPlaylist);
}

XmlElement TBaseSubPlaylistDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseDBTemplateItem::DoSaveAsXML(iDocument);
    // Written under the current name, 0 included, so a slot read from "Category" is converted by
    // its next save.
    element.SetAttribute("SubPlaylist", std::to_string(m_subPlaylist));
    return element;
}

// TSubPlaylistContainerDBTemplateItem

const TPropertyTable& TSubPlaylistContainerDBTemplateItem::Properties() {
    using T = TSubPlaylistContainerDBTemplateItem;
    static const TPropertyTable table(&TBaseSubPlaylistDBTemplateItem::Properties(),
                                      {
                                          Property<T>("Title", &T::GetTitle, &T::SetTitle),
                                          Property<T>("Artist", &T::GetArtist, &T::SetArtist),
                                          Property<T>("ItemType", &T::GetItemType,
                                                      &T::SetItemType),
                                      });
    return table;
}

std::string TSubPlaylistContainerDBTemplateItem::GetClassDescription() {
    return _("Sub-playlist as container");
}

void TSubPlaylistContainerDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseSubPlaylistDBTemplateItem::DoAssign(iItem);
    if (auto source = Supports<ISubPlaylistContainerDBTemplateItem>(iItem)) {
        m_title = source->GetTitle();
        m_artist = source->GetArtist();
        m_itemType = source->GetItemType();
    }
}

void TSubPlaylistContainerDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseSubPlaylistDBTemplateItem::DoLoadFromXML(iXML);
    // These three are assigned whatever the element holds, unlike the sub-playlist number, which
    // the parent's loader may leave as it was.
    m_title = iXML.GetAttribute("Title");
    m_artist = iXML.GetAttribute("Artist");
    m_itemType = DBTemplateItemTypeFromXML(iXML.GetAttribute("Type"));
}

XmlElement TSubPlaylistContainerDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseSubPlaylistDBTemplateItem::DoSaveAsXML(iDocument);
    SetDBTemplateTextAttribute(element, "Title", m_title);
    SetDBTemplateTextAttribute(element, "Artist", m_artist);
    SetDBTemplateItemTypeAttribute(element, m_itemType);
    return element;
}

// The two marker kinds

std::string TNextFromSubPlaylistDBTemplateItem::GetClassDescription() {
    return _("Next from sub-playlist");
}

// Slots stored as "AllFromCategory" or "NextFromCategory" reach this kind and the one above
// through ConvertLegacyDBTemplateItemClassID.
std::string TAllFromSubPlaylistDBTemplateItem::GetClassDescription() {
    return _("All from sub-playlist");
}

// TRegionContainerDBTemplateItem

const TPropertyTable& TRegionContainerDBTemplateItem::Properties() {
    using T = TRegionContainerDBTemplateItem;
    // The sub-playlists are no entry of this table, since reading one takes a region as well.
    // DoLoad and DoSave carry them instead.
    static const TPropertyTable table(
        &TBaseDBTemplateItem::Properties(),
        {
            Property<T>("Title", &T::GetTitle, &T::SetTitle),
            Property<T>("Artist", &T::GetArtist, &T::SetArtist),
            Property<T>("ItemType", &T::GetItemType, &T::SetItemType),
            Property<T>("AutoFillMethod", &T::GetAutoFillMethod, &T::SetAutoFillMethod),
        });
    return table;
}

std::string TRegionContainerDBTemplateItem::GetClassDescription() {
    return _("Region Container");
}

int32_t TRegionContainerDBTemplateItem::GetSubPlaylist(TRegion iRegion) {
    CheckDBTemplateRegion(iRegion);
    return LockedGetInteger(m_subPlaylists[iRegion - 1]);
}

// The region is checked before anything is set, so a refused call leaves the table and the change
// flags alone.
void TRegionContainerDBTemplateItem::SetSubPlaylist(TRegion iRegion, int32_t iValue) {
    CheckDBTemplateRegion(iRegion);
    LockedSetInteger(m_subPlaylists[iRegion - 1], iValue, cdAll);
}

void TRegionContainerDBTemplateItem::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TBaseDBTemplateItem::DoAssign(iItem);
    auto source = Supports<IRegionContainerDBTemplateItem>(iItem);
    if (!source)
        return;
    // Regions without a sub-playlist are copied too, so that no earlier mapping of the target
    // survives.
    for (int region = 1; region <= 255; ++region)
        m_subPlaylists[region - 1] = source->GetSubPlaylist(static_cast<TRegion>(region));
    m_title = source->GetTitle();
    m_artist = source->GetArtist();
    m_itemType = source->GetItemType();
    m_autoFillMethod = source->GetAutoFillMethod();
}

void TRegionContainerDBTemplateItem::DoLoadFromXML(const XmlNode& iXML) {
    TBaseDBTemplateItem::DoLoadFromXML(iXML);
    // Saving leaves out regions whose sub-playlist is 0, so the table has to start from 0, or a
    // region missing in the XML would keep its earlier mapping.
    m_subPlaylists.fill(0);
    // Reads the child elements of one name into the table and tells whether there were any. Where
    // two of them name the same region, the later one wins.
    auto readMappings = [&](const char* element, const char* subPlaylistAttribute) {
        bool found = false;
        for (const XmlElement& child : iXML.ChildElements()) {
            if (child.NodeName() != element)
                continue;
            found = true;
            // Keeps the index within the table: region "300" becomes 255 and lands at index 254,
            // while "0" and a missing region become 1.
            int32_t region = std::clamp(SafeStrToInt(child.GetAttribute("Region"), 1), 1, 255);
            m_subPlaylists[region - 1] = SafeStrToInt(child.GetAttribute(subPlaylistAttribute), 0);
        }
        return found;
    };
    // The older elements are read only when there is no "Mapping" at all, so the two forms are not
    // mixed: a single "Mapping" is enough for the "CategoryMapping" elements to be passed over.
    if (!readMappings("Mapping", "SubPlaylist"))
        readMappings("CategoryMapping", "Category");
    m_title = iXML.GetAttribute("Title");
    m_artist = iXML.GetAttribute("Artist");
    m_itemType = DBTemplateItemTypeFromXML(iXML.GetAttribute("Type"));
    m_autoFillMethod = StrToAutoFillMethod(iXML.GetAttribute("AutoFill"), afmNone);
}

XmlElement TRegionContainerDBTemplateItem::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TBaseDBTemplateItem::DoSaveAsXML(iDocument);
    for (int region = 1; region <= 255; ++region) {
        if (m_subPlaylists[region - 1] == 0)
            continue;
        XmlElement mapping = element.AddElement("Mapping");
        mapping.SetAttribute("Region", std::to_string(region));
        mapping.SetAttribute("SubPlaylist", std::to_string(m_subPlaylists[region - 1]));
    }
    SetDBTemplateTextAttribute(element, "Title", m_title);
    SetDBTemplateTextAttribute(element, "Artist", m_artist);
    SetDBTemplateItemTypeAttribute(element, m_itemType);
    // afmSilence is the one method that is written; a slot without "AutoFill" loads as afmNone.
    if (m_autoFillMethod == afmSilence)
        element.SetAttribute("AutoFill", AutoFillMethodToStr(m_autoFillMethod));
    return element;
}

// Reads the persistent object form, where "Mapping" is an object with the region number as key:
// the integer 12 under "3" gives region 3 the sub-playlist 12. The table is cleared before the
// early return, so a source without "Mapping" leaves the regions at 0.
void TRegionContainerDBTemplateItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    TBaseDBTemplateItem::DoLoad(iSource);
    m_subPlaylists.fill(0);
    TRef<IPersistentObject> mapping;
    if (!iSource || !iSource->FindObject("Mapping", mapping))
        return;
    for (int region = 1; region <= 255; ++region)
        m_subPlaylists[region - 1] =
            static_cast<int32_t>(mapping->FindInteger(std::to_string(region), 0));
}

// Counterpart of DoLoad, adding "Mapping" to the object the parent has made. It is created even
// when no region has a sub-playlist. Regions at 0 are left out, and DoLoad gets the 0 back from
// its default.
TRef<IPersistentObject> TRegionContainerDBTemplateItem::DoSave() {
    TRef<IPersistentObject> result = TBaseDBTemplateItem::DoSave();
    TRef<IPersistentObject> mapping = result->CreateObject("Mapping");
    for (int region = 1; region <= 255; ++region)
        if (m_subPlaylists[region - 1] != 0)
            mapping->SetInteger(std::to_string(region), m_subPlaylists[region - 1]);
    return result;
}

// TBaseSubPlaylistDBTemplateItem is left out on purpose of its role: it holds the sub-playlist
// number for the kinds built on it and is no slot kind by itself.
void RegisterDBTemplateItemClasses() {
    TKnownClasses::Add<TRandomDBTemplateItem>();
    TKnownClasses::Add<TSpecificDBTemplateItem>();
    TKnownClasses::Add<TSubPlaylistContainerDBTemplateItem>();
    TKnownClasses::Add<TNextFromSubPlaylistDBTemplateItem>();
    TKnownClasses::Add<TAllFromSubPlaylistDBTemplateItem>();
    TKnownClasses::Add<TRegionContainerDBTemplateItem>();
}

} // namespace kestrova
