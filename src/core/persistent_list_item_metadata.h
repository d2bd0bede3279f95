#pragma once
// TPersistentListItemMetadata: the data a stored list keeps per item beside the item itself (a
// playlist's per-item state, for example). It locks with its owner list and reports its
// changes to the list directly, which posts them as the item's metadata changes.

#include "core/persistent_list_item.h"

namespace kestrova {

class TPersistentList;

class IPersistentListItemMetadata : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{E821AF87-ECE2-4BE8-935F-4ECE29E17B86}");
    virtual int32_t GetTag() = 0;
    virtual void SetTag(int32_t iValue) = 0;
    // From now on the metadata reports to no list.
    virtual void ReleaseOwner() = 0;
};

class TPersistentListItemMetadata : public TPersistentListItem,
                                    public virtual IPersistentListItemMetadata {
    KESTROVA_CLASS(TPersistentListItemMetadata)
public:
    // With an owner the metadata takes the owner's lock as its own. The owner is not counted:
    // the list releases its metadata when an item leaves it and when the list goes.
    explicit TPersistentListItemMetadata(const TInstanceRef& iInstance,
                                         TPersistentList* iList = nullptr);

    int32_t GetTag() override { return LockedGetInteger(m_tag); }
    void SetTag(int32_t iValue) override { LockedSetInteger(m_tag, iValue, cdAll); }
    void ReleaseOwner() override;

    virtual std::string ClassXMLNodeName() const { return "Metadata"; }

protected:
    void NotifyChange() override;
    // The element named ClassXMLNodeName, without content.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    TPersistentList* m_owner;
    int32_t m_tag = 0;
};

} // namespace kestrova
