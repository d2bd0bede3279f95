// The playlist document: the root "Playlist" with the title, base time and tag, one element per
// item, and with metadata the entries' "ID" and "State" as attributes of the item elements.

#include "core/cached_supports.h"
#include "core/enum_names.h"
#include "core/item_class_names.h"
#include "core/number_text.h"
#include "core/time_text.h"
#include "playlist/playlist.h"

namespace kestrova {

// "PlaylistItem" elements name their class; older documents named the element after it.
std::string TPlaylist::GetItemClassFromXML(const XmlElement& iXML) {
    const std::string name = iXML.NodeName();
    return ConvertLegacyItemClassName(name == "PlaylistItem" ? iXML.GetAttribute("Class") : name);
}

void TPlaylist::DoLoadFromXML(const XmlNode& iXML) {
    m_entriesTakeIDsFromXML = true;
    try {
        TPersistentList::DoLoadFromXML(iXML);
    } catch (...) {
        // Entries inserted before the failure still get their IDs.
        m_entriesTakeIDsFromXML = false;
        for (int32_t i = 0; i < Count(); ++i)
            MakeUniqueIDUnique(i);
        throw;
    }
    m_entriesTakeIDsFromXML = false;
    SetTitle(iXML.GetAttribute("Title"));
    // Written in one fixed form; the locale forms of older files still read.
    SetBaseTime(YMDHMSToDateTime(iXML.GetAttribute("BaseTime"), TDateTime(0.0)));
    int32_t tag = 0;
    if (!TryStrToInt(iXML.GetAttribute("Tag"), tag))
        tag = 0;
    SetTag(tag);
}

XmlElement TPlaylist::DoSaveAsXML(const TRef<XmlDocument>& iDocument, const std::string& nodeName,
                                  bool iWithMetadata) {
    XmlElement element = TPersistentList::DoSaveAsXML(iDocument, nodeName, iWithMetadata);
    if (!m_title.empty())
        element.SetAttribute("Title", m_title);
    if (m_baseTime.Value > 0)
        element.SetAttribute("BaseTime", DateTimeToYMDHMS(m_baseTime));
    if (m_tag > 0)
        element.SetAttribute("Tag", std::to_string(m_tag));
    return element;
}

void TPlaylist::SaveItemMetadataAsXML(const TRef<XmlDocument>& iDocument,
                                      const XmlElement& itemElement,
                                      const TRef<IPersistentListItemMetadata>& metadata,
                                      const TRef<IPersistentListItem>& item) {
    auto entry = SupportsCached<IPersistentPlaylistItemMetadata>(metadata);
    if (!entry)
        return;
    if (std::string id = entry->GetUniqueID(); !id.empty())
        itemElement.SetAttribute("ID", id);
    if (TPlaylistItemState state = entry->GetState(); state != pisNormal)
        itemElement.SetAttribute("State", PlaylistItemStateToStr(state));
}

// An entry is never loaded as playing: nothing plays it yet.
void TPlaylist::LoadItemMetadataFromXML(const XmlElement& itemElement,
                                        const TRef<IPersistentListItemMetadata>& metadata) {
    auto entry = SupportsCached<IPersistentPlaylistItemMetadata>(metadata);
    if (!entry)
        return;
    TPlaylistItemState state = StrToPlaylistItemState(itemElement.GetAttribute("State"), pisNormal);
    entry->SetState(state == pisPlaying ? pisNormal : state);
    if (itemElement.HasAttribute("ID"))
        entry->SetUniqueID(itemElement.GetAttribute("ID"));
    else if (!m_entriesTakeIDsFromXML)
        return; // it got one when it was inserted
    // The entry being loaded is normally the last one.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (MetadataAt(i).get() == static_cast<IInterface*>(metadata.get())) {
            MakeUniqueIDUnique(i);
            break;
        }
}

} // namespace kestrova
