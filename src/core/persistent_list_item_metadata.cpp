/*
 * Ties per-item metadata to its list: it shares the owner's mutex, forwards its changes through
 * MetadataChanged while an owner is set, and stops once ReleaseOwner has cleared the pointer.
 */
#include "core/persistent_list_item_metadata.h"

#include "core/persistent_list.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPersistentListItemMetadata)

TPersistentListItemMetadata::TPersistentListItemMetadata(const TInstanceRef& iInstance,
                                                         TPersistentList* iList)
    : TPersistentListItem(iInstance), m_owner(iList) {
    if (m_owner)
        ReplaceMutex(TRef<IMutex>(m_owner->Mutex()));
    SetChangeMessage("METADATA_CHANGE");
}

void TPersistentListItemMetadata::ReleaseOwner() {
    IMutex* m = LockWrite();
    m_owner = nullptr;
    m->EndWrite();
}

void TPersistentListItemMetadata::NotifyChange() {
    TPersistentListItem::NotifyChange();
    // Nothing is forwarded without an owner or when no flag is set; the inherited notification has
    // run either way.
    if (!m_owner || ChangeFlags() == 0)
        return;
    TUpdateBracket bracket(m_owner);
    m_owner->MetadataChanged(ChangeFlags(), GetObjectID());
}

XmlElement TPersistentListItemMetadata::DoSaveAsXML(const TRef<XmlDocument>& iDocument) {
    return iDocument->CreateElement(ClassXMLNodeName());
}

} // namespace kestrova
