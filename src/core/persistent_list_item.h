#pragma once
// TPersistentListItem: the base of every item a stored list holds (playlist items, actions,
// events, cue data items, envelope points). An item writes its own XML element and its value
// tree; the tree holds "Class" and the item's streamable properties unless the class says
// otherwise.

#include "core/contracts/persistent_storage.h"
#include "core/property_streaming.h"
#include "core/update_object.h"
#include "core/xml.h"

#include <string>

namespace kestrova {

// Every change flag: what loading or assigning an item reports.
inline constexpr TChangeFlags cdAll = 0xFFFFFFFFu;

class IPersistentListItem : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{6175847B-B04D-4EC4-B6EC-D4E33179141D}");
    virtual void Assign(const TRef<IPersistentListItem>& iItem) = 0;
    // A new item of the same class for the same instance, holding a copy of this one.
    virtual TRef<IPersistentListItem> Clone() = 0;
    virtual void LoadFromXML(const XmlNode& iXML) = 0;
    // The item's element, created in iDocument; the caller appends it where it belongs.
    virtual XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument) = 0;
    virtual std::string GetXMLUTF8(TOutputFormat iOutputFormat) = 0;
    virtual std::u16string GetXMLUTF16(TOutputFormat iOutputFormat) = 0;
    // MD5 of the unindented XML: identifies the item's full stored content.
    virtual std::string GetHash() = 0;
    virtual void Load(const TRef<IPersistentObject>& iSource) = 0;
    virtual TRef<IPersistentObject> Save() = 0;
};

class TPersistentListItem : public TUpdateObject,
                            public virtual IPersistentListItem,
                            public TStreamable {
    KESTROVA_CLASS(TPersistentListItem)
    KESTROVA_PROPERTIES()
public:
    using TUpdateObject::TUpdateObject;

    // Locks this item, then the source (its bracket), copies and reports every flag.
    void Assign(const TRef<IPersistentListItem>& iItem) override;
    TRef<IPersistentListItem> Clone() override;
    void LoadFromXML(const XmlNode& iXML) override;
    XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument) override;
    std::string GetXMLUTF8(TOutputFormat iOutputFormat) override;
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat) override;
    std::string GetHash() override;
    void Load(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> Save() override;

    // Class-level answers: whether the value tree holds "Class" and the declared properties.
    virtual bool StoreClassID() const { return true; }
    virtual bool StorePublishedProperties() const { return true; }

protected:
    // Every subclass copies its own fields and calls the inherited operation.
    virtual void DoAssign(const TRef<IPersistentListItem>& iItem) {}
    virtual void DoLoadFromXML(const XmlNode& iXML) {}
    // Creates and fills the item's element; the base creates none.
    virtual XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) { return {}; }
    // Reads the declared properties the source holds, whatever StorePublishedProperties says.
    virtual void DoLoad(const TRef<IPersistentObject>& iSource);
    virtual TRef<IPersistentObject> DoSave();

private:
    TRef<XmlDocument> DocumentOfItem();
};

} // namespace kestrova
