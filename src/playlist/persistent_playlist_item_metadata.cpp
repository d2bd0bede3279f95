/*
 * Copies, loads and saves an entry's ID, state and flags, each time after the base class has
 * handled its own part. The XML form leaves out an empty ID and an empty flag set, so loading
 * first returns the fields to their defaults and then takes what the element holds.
 */
#include "playlist/persistent_playlist_item_metadata.h"

#include "playlist/internal/item_texts.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPersistentPlaylistItemMetadata)

TPersistentPlaylistItemMetadata::TPersistentPlaylistItemMetadata(const TInstanceRef& iInstance,
                                                                 TPersistentList* iList)
    : TPersistentListItemMetadata(iInstance, iList) {}

void TPersistentPlaylistItemMetadata::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentListItemMetadata::DoAssign(iItem);
    auto source = Supports<IPersistentPlaylistItemMetadata>(iItem);
    if (!source)
        return;
    // Written straight to the fields, so this code raises none of the change flags that the
    // setters would.
    m_uniqueID = source->GetUniqueID();
    m_state = source->GetState();
    m_flags = source->GetFlags();
}

void TPersistentPlaylistItemMetadata::DoLoadFromXML(const XmlNode& iXML) {
    TPersistentListItemMetadata::DoLoadFromXML(iXML);
    // Without this reset, an ID or flag from before the load would survive when the document has
    // no element for it.
    m_uniqueID.clear();
    m_state = pisNormal;
    m_flags = {};
    if (XmlElement id = iXML.FirstChild("ID"))
        m_uniqueID = id.Text();
    if (XmlElement state = iXML.FirstChild("State"))
        m_state = StrToPlaylistItemState(state.Text(), pisNormal);
    if (XmlElement flags = iXML.FirstChild("Flags"))
        for (const XmlElement& flag : flags.ChildElements()) {
            if (flag.NodeName() != "Flag")
                continue;
            // A flag name that cannot be converted is skipped, and the remaining flags still load.
            if (TPlaylistItemFlag value; TryStrToEnum(flag.GetAttribute("Name"), value))
                m_flags.Include(value);
        }
}

XmlElement TPersistentPlaylistItemMetadata::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    XmlElement element = TPersistentListItemMetadata::DoSaveAsXML(iDocument);
    if (!m_uniqueID.empty())
        XMLAddTextElement(element, "ID", m_uniqueID);
    XMLAddTextElement(element, "State", PlaylistItemStateToStr(m_state));
    if (!m_flags.Empty()) {
        XmlElement flags = element.AddElement("Flags");
        // Walks the enum by ordinal, so flags are written in declaration order, whatever order
        // they were set in.
        for (size_t i = 0; i < EnumCount<TPlaylistItemFlag>(); ++i) {
            auto flag = static_cast<TPlaylistItemFlag>(i);
            if (m_flags.Contains(flag))
                flags.AddElement("Flag").SetAttribute("Name", PlaylistItemFlagToStr(flag));
        }
    }
    return element;
}

} // namespace kestrova
