#pragma once
// TPersistentList: the base of every stored list (playlists, cue data, envelopes, action and
// event lists, templates). It defines the two stored forms they share: the XML frame (the list
// element holding one element per item, each with its "Class") and the value tree ({"Items":
// [...]} beside the list's own properties). Both are rebuilt through the classes the factory
// has registered under the list's item category.

#include "core/contracts/factory.h"
#include "core/factory_object_list.h"
#include "core/persistent_list_item_metadata.h"

namespace kestrova {

class IPersistentList : public virtual IFactoryObjectList, public virtual IPersistent {
public:
    KESTROVA_INTERFACE("{A84FE685-6D72-4429-948C-CDB6691CFC15}");
    virtual TRef<IPersistentListItem> GetPersistentListItem(int32_t iIndex) = 0;
    virtual TRef<IPersistentListItemMetadata> GetPersistentListItemMetadata(int32_t iIndex) = 0;
    // Deep copies of iValue's items, with copies of its metadata when asked.
    virtual void Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) = 0;
    virtual TRef<IPersistentList> Clone(bool iWithMetadata) = 0;
    virtual void LoadFromXML(const XmlNode& iXML) = 0;
    // The list element, created in iDocument; the caller places it.
    virtual XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument, bool iWithMetadata) = 0;
    virtual XmlElement SaveAsXMLRenamed(const TRef<XmlDocument>& iDocument,
                                        const std::string& iNodeName, bool iWithMetadata) = 0;
    virtual void LoadFromFile(const std::string& iFilename) = 0;
    virtual void SaveToFile(const std::string& iFilename) = 0;
    // None empties the list.
    void Load(const TRef<IPersistentStorage>& iSource) override = 0;
    TRef<IPersistentStorage> Save() override = 0;
    // The value tree of a list never carries item metadata, whatever iWithMetadata says.
    virtual TRef<IPersistentStorage> SaveEx(bool iWithMetadata) = 0;
    virtual std::string GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) = 0;
    virtual std::u16string GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) = 0;
    virtual std::string GetXMLNodeName() = 0;
    virtual TGUID GetGUID() = 0;
    virtual std::string GetClipboardFormatName() = 0;
};

class TPersistentList : public TFactoryObjectList,
                        public virtual IPersistentList,
                        public TStreamable {
    KESTROVA_CLASS(TPersistentList)
    KESTROVA_PROPERTIES()
public:
    using TFactoryObjectList::TFactoryObjectList;

    TRef<IPersistentListItem> GetPersistentListItem(int32_t iIndex) override;
    TRef<IPersistentListItemMetadata> GetPersistentListItemMetadata(int32_t iIndex) override;
    void Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) override;
    TRef<IPersistentList> Clone(bool iWithMetadata) override;
    void LoadFromXML(const XmlNode& iXML) override;
    XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument, bool iWithMetadata) override;
    XmlElement SaveAsXMLRenamed(const TRef<XmlDocument>& iDocument, const std::string& iNodeName,
                                bool iWithMetadata) override;
    void LoadFromFile(const std::string& iFilename) override;
    // UTF-8 with the declaration, indented, without item metadata.
    void SaveToFile(const std::string& iFilename) override;
    void Load(const TRef<IPersistentStorage>& iSource) override;
    TRef<IPersistentStorage> Save() override { return SaveEx(false); }
    TRef<IPersistentStorage> SaveEx(bool iWithMetadata) override;
    std::string GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) override;
    std::u16string GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) override;
    std::string GetXMLNodeName() override { return ClassXMLNodeName(); }
    TGUID GetGUID() override { return ClassGUID(); }
    std::string GetClipboardFormatName() override { return "Kestrova " + GetXMLNodeName(); }

    // Class-level answers of every concrete list: its element name and a GUID naming the class.
    virtual std::string ClassXMLNodeName() const = 0;
    virtual TGUID ClassGUID() const = 0;

    void BeforeDestruction() override;

protected:
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                     bool clearing) override;
    void AssignItemMetadata(const TItem& source, const TItem& target) override;

    // The class ID of an item element: its attribute "Class".
    virtual std::string GetItemClassFromXML(const XmlElement& iXML);
    // Raises "Unknown class: %s" when no class has exactly that ID; a list that does not keep
    // items of some class answers none for it, and the loads skip the entry.
    virtual TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                        const std::string& classID);
    virtual void DoLoadFromXML(const XmlNode& iXML);
    virtual XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument, const std::string& nodeName,
                                   bool iWithMetadata);
    virtual void SaveItemMetadataAsXML(const TRef<XmlDocument>& iDocument,
                                       const XmlElement& itemElement,
                                       const TRef<IPersistentListItemMetadata>& metadata,
                                       const TRef<IPersistentListItem>& item);
    virtual void LoadItemMetadataFromXML(const XmlElement& itemElement,
                                         const TRef<IPersistentListItemMetadata>& metadata);
    virtual void DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata);
    virtual void DoLoad(const TRef<IPersistentObject>& iSource);
    virtual TRef<IPersistentObject> DoSave(bool iWithMetadata);

    // The factory's classes of the list's item category.
    TFactoryClassList ItemClasses();
    TRef<IPersistentListItemMetadata> PersistentMetadataAt(int32_t index) const {
        return Supports<IPersistentListItemMetadata>(MetadataAt(index));
    }

private:
    TRef<XmlDocument> DocumentOfList(bool iWithMetadata);
};

} // namespace kestrova
