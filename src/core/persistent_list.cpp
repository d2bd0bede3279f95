/*
 * Copies, saves and loads lists of persistent items, as XML or as a value tree. The public calls
 * open an update or read bracket on the list and hand over to the virtual DoCopy, DoLoadFromXML,
 * DoSaveAsXML, DoLoad or DoSave, so an override runs inside that bracket. Both loads fetch the
 * factory's classes, clear the list, then create, fill and add each item before loading its
 * metadata. The text and file forms go through the XML pair. Metadata points back at its list
 * uncounted, so the list has to cut that link itself.
 */
#include "core/persistent_list.h"

#include "core/module_lookup.h"
#include "core/persistent_storage.h"
#include "core/text_file.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPersistentList)

namespace {

[[noreturn]] void RaiseInterfaceCastError() {
    throw EIntfCastError(_("Interface not supported"));
}

} // namespace

const TPropertyTable& TPersistentList::Properties() {
    static const TPropertyTable table(nullptr, {});
    return table;
}

// The owner of metadata is uncounted and no deletion hook runs while the list goes, so the
// list tells its metadata itself: one kept elsewhere then reports to nobody.
void TPersistentList::BeforeDestruction() {
    // Metadata built with this list as owner shares its mutex, so ReleaseOwner takes the same lock
    // again inside this one. The lock is given back before the inherited teardown runs.
    IMutex* m = LockWrite();
    for (const auto& metadata : MetadataItems())
        if (auto own = Supports<IPersistentListItemMetadata>(metadata))
            own->ReleaseOwner();
    m->EndWrite();
    TFactoryObjectList::BeforeDestruction();
}

// Released once the item has really left the list: a refused deletion keeps its metadata
// reporting.
void TPersistentList::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                                  bool clearing) {
    TFactoryObjectList::ItemDeleted(item, metadata, index, clearing);
    if (auto own = Supports<IPersistentListItemMetadata>(metadata))
        own->ReleaseOwner();
}

void TPersistentList::AssignItemMetadata(const TItem& source, const TItem& target) {
    auto from = Supports<IPersistentListItemMetadata>(source);
    auto to = Supports<IPersistentListItemMetadata>(target);
    if (from && to)
        to->Assign(TRef<IPersistentListItem>(from.get()));
}

TRef<IPersistentListItem> TPersistentList::GetPersistentListItem(int32_t iIndex) {
    return Supports<IPersistentListItem>(GetListItem(iIndex));
}

TRef<IPersistentListItemMetadata> TPersistentList::GetPersistentListItemMetadata(int32_t iIndex) {
    return Supports<IPersistentListItemMetadata>(GetListItemMetadata(iIndex));
}

void TPersistentList::Copy(const TRef<IPersistentList>& iValue, bool iWithMetadata) {
    TUpdateBracket bracket(this);
    Clear();
    DoCopy(iValue, iWithMetadata);
}

void TPersistentList::DoCopy(const TRef<IPersistentList>& iValue, bool iWithMetadata) {
    // The source stays read-locked through the loop, so the count taken once at its start remains
    // valid. This list is locked first, by Copy, and the source second.
    TReadBracket<IPersistentList> source(iValue.get());
    Clear();
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i) {
        TItem clone(iValue->GetPersistentListItem(i)->Clone().get());
        if (iWithMetadata)
            AddWithMetadata(clone, iValue->GetListItemMetadata(i));
        else
            Add(clone);
    }
}

TRef<IPersistentList> TPersistentList::Clone(bool iWithMetadata) {
    auto clone = Supports<IPersistentList>(CreateEmpty());
    if (!clone)
        RaiseInterfaceCastError();
    clone->Copy(TRef<IPersistentList>(this), iWithMetadata);
    return clone;
}

TFactoryClassList TPersistentList::ItemClasses() {
    IFactory* factory = Instance()->GetFactory();
    return factory ? factory->GetClasses(ClassItemGUID()) : TFactoryClassList{};
}

std::string TPersistentList::GetItemClassFromXML(const XmlElement& iXML) {
    return iXML.GetAttribute("Class");
}

// This version returns an item or raises, never null. The null checks in the two loads serve
// overrides that answer none for a class they leave out.
TRef<IPersistentListItem> TPersistentList::CreateItemOfClass(const TFactoryClassList& classes,
                                                             const std::string& classID) {
    auto item = Supports<IPersistentListItem>(CreateInstanceOfClass(Instance(), classes, classID));
    if (!item)
        RaiseInterfaceCastError();
    return item;
}

void TPersistentList::LoadFromXML(const XmlNode& iXML) {
    TUpdateBracket bracket(this);
    DoLoadFromXML(iXML);
}

void TPersistentList::DoLoadFromXML(const XmlNode& iXML) {
    const TFactoryClassList classes = ItemClasses();
    Clear();
    const std::vector<XmlElement> children = iXML.ChildNodes();
    ReserveEntries(children.size());
    for (const XmlElement& child : children) {
        if (!child.IsElement())
            RaiseInterfaceCastError();
        TRef<IPersistentListItem> item = CreateItemOfClass(classes, GetItemClassFromXML(child));
        if (!item)
            continue; // a class the list does not keep
        // The item is filled before it is added, so its own load bracket has closed by the time
        // the list holds it.
        item->LoadFromXML(child);
        int32_t index = Add(TItem(item.get()));
        if (auto metadata = PersistentMetadataAt(index))
            LoadItemMetadataFromXML(child, metadata);
    }
}

// Without a "Metadata" child the metadata stays as it is. The name is fixed here while saving uses
// the metadata's ClassXMLNodeName, so a class that renames its element needs an override of this
// method as well.
void TPersistentList::LoadItemMetadataFromXML(const XmlElement& itemElement,
                                              const TRef<IPersistentListItemMetadata>& metadata) {
    if (XmlElement element = itemElement.FirstChild("Metadata"))
        metadata->LoadFromXML(element);
}

XmlElement TPersistentList::SaveAsXML(const TRef<XmlDocument>& iDocument, bool iWithMetadata) {
    return SaveAsXMLRenamed(iDocument, ClassXMLNodeName(), iWithMetadata);
}

XmlElement TPersistentList::SaveAsXMLRenamed(const TRef<XmlDocument>& iDocument,
                                             const std::string& iNodeName, bool iWithMetadata) {
    // One read bracket covers the whole walk: DoSaveAsXML indexes up to Count() and relies on the
    // list not changing meanwhile.
    TReadBracket lock(this);
    return DoSaveAsXML(iDocument, iNodeName, iWithMetadata);
}

XmlElement TPersistentList::DoSaveAsXML(const TRef<XmlDocument>& iDocument,
                                        const std::string& nodeName, bool iWithMetadata) {
    XmlElement listElement = iDocument->CreateElement(nodeName);
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<IPersistentListItem>(ItemAt(i));
        if (!item)
            RaiseInterfaceCastError();
        XmlElement itemElement = item->SaveAsXML(iDocument);
        // An item may return no element, as the base TPersistentListItem does. It is left out, so
        // the saved list can have fewer children than Count().
        if (!itemElement)
            continue;
        if (iWithMetadata)
            if (auto metadata = PersistentMetadataAt(i))
                SaveItemMetadataAsXML(iDocument, itemElement, metadata, item);
        listElement.AppendChild(itemElement);
    }
    return listElement;
}

void TPersistentList::SaveItemMetadataAsXML(const TRef<XmlDocument>& iDocument,
                                            const XmlElement& itemElement,
                                            const TRef<IPersistentListItemMetadata>& metadata,
                                            const TRef<IPersistentListItem>& item) {
    if (XmlElement element = metadata->SaveAsXML(iDocument))
        itemElement.AppendChild(element);
}

TRef<XmlDocument> TPersistentList::DocumentOfList(bool iWithMetadata) {
    auto document = XmlDocument::Create();
    // SaveAsXML creates the element in this document without placing it, so it becomes the root
    // here. The read bracket ends with that call; the conversion to text then works on a finished
    // document.
    document->SetDocumentElement(SaveAsXML(document, iWithMetadata));
    return document;
}

std::string TPersistentList::GetXMLUTF8(TOutputFormat iOutputFormat, bool iWithMetadata) {
    return XMLToUTF8Text(DocumentOfList(iWithMetadata), iOutputFormat);
}

std::u16string TPersistentList::GetXMLUTF16(TOutputFormat iOutputFormat, bool iWithMetadata) {
    return XMLToUTF16Text(DocumentOfList(iWithMetadata), iOutputFormat);
}

void TPersistentList::LoadFromFile(const std::string& iFilename) {
    // A file that does not parse raises before the list is touched.
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    LoadFromXML(document->DocumentElement());
}

// The text is complete in memory before WriteFileReplacing is called, so an item that fails to
// serialise leaves the file alone.
void TPersistentList::SaveToFile(const std::string& iFilename) {
    // The event and action lists live in these files: a save that fails half-way (a full disk)
    // must leave the list saved before, whole.
    WriteFileReplacing(iFilename, GetXMLUTF8(ofIndent, false));
}

// A storage node that is not an object raises in AsObject, before DoLoad clears anything.
void TPersistentList::Load(const TRef<IPersistentStorage>& iSource) {
    TUpdateBracket bracket(this);
    if (!iSource)
        Clear();
    else
        DoLoad(iSource->AsObject());
}

void TPersistentList::DoLoad(const TRef<IPersistentObject>& iSource) {
    ReadStreamableProperties(*this, iSource);
    const TFactoryClassList classes = ItemClasses();
    Clear();
    TRef<IPersistentArray> items;
    // Clear comes first, so a source without an "Items" array gives an empty list and no error.
    // The list's own properties have been read by then.
    if (!iSource->FindArray("Items", items))
        return;
    for (int32_t i = 0, count = items->GetCount(); i < count; ++i) {
        TRef<IPersistentObject> entry = items->GetItem(i)->AsObject();
        TRef<IPersistentListItem> item = CreateItemOfClass(classes, entry->FindString("Class", ""));
        if (!item)
            continue;
        item->Load(entry);
        // The index returned by Add is used, not i, because skipped entries make them differ: if
        // entry 1 of three is skipped, entry 2 is the second item added.
        int32_t index = Add(TItem(item.get()));
        if (auto metadata = PersistentMetadataAt(index))
            metadata->Load(entry);
    }
}

TRef<IPersistentStorage> TPersistentList::SaveEx(bool iWithMetadata) {
    TReadBracket lock(this);
    return TRef<IPersistentStorage>(DoSave(false).get());
}

TRef<IPersistentObject> TPersistentList::DoSave(bool iWithMetadata) {
    TRef<IPersistentObject> result = CreatePersistentObject();
    WriteStreamableProperties(*this, result);
    // CreateArray raises if the properties written above already made a member named "Items". The
    // array returned is the node held by result, so filling it below fills the tree.
    TRef<IPersistentArray> items = result->CreateArray("Items");
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<IPersistentListItem>(ItemAt(i));
        if (!item)
            RaiseInterfaceCastError();
        items->Add(TRef<IPersistentStorage>(item->Save().get()));
    }
    return result;
}

} // namespace kestrova
