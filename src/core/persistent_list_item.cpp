/*
 * Implements what stored items have in common. Assign, the loads and the saves bracket the item
 * and run the matching virtual Do method, where subclasses handle their own fields; the calls that
 * change the item then add every change flag. Clone is built on Assign, and the text forms and the
 * hash are built on SaveAsXML.
 */
#include "core/persistent_list_item.h"

#include "core/md5.h"
#include "core/persistent_storage.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPersistentListItem)

const TPropertyTable& TPersistentListItem::Properties() {
    static const TPropertyTable table(nullptr, {});
    return table;
}

void TPersistentListItem::Assign(const TRef<IPersistentListItem>& iItem) {
    TUpdateBracket bracket(this);
    TUpdateBracket<IPersistentListItem> sourceBracket(iItem.get());
    DoAssign(iItem);
    AddChangeFlags(cdAll);
}

// Assign runs on the new item, so the copy receives what its DoAssign copies and nothing else.
TRef<IPersistentListItem> TPersistentListItem::Clone() {
    auto clone = Supports<IPersistentListItem>(GetClass().CreateInstance(Instance()));
    if (!clone)
        throw EIntfCastError(_("Interface not supported"));
    clone->Assign(TRef<IPersistentListItem>(this));
    return clone;
}

void TPersistentListItem::LoadFromXML(const XmlNode& iXML) {
    TUpdateBracket bracket(this);
    DoLoadFromXML(iXML);
    AddChangeFlags(cdAll);
}

XmlElement TPersistentListItem::SaveAsXML(const TRef<XmlDocument>& iDocument) {
    TReadBracket lock(this);
    return DoSaveAsXML(iDocument);
}

TRef<XmlDocument> TPersistentListItem::DocumentOfItem() {
    auto document = XmlDocument::Create();
    // An item that creates no element, as in the base class, gives a document without a root.
    if (XmlElement element = SaveAsXML(document))
        document->SetDocumentElement(element);
    return document;
}

std::string TPersistentListItem::GetXMLUTF8(TOutputFormat iOutputFormat) {
    return XMLToUTF8Text(DocumentOfItem(), iOutputFormat);
}

std::u16string TPersistentListItem::GetXMLUTF16(TOutputFormat iOutputFormat) {
    return XMLToUTF16Text(DocumentOfItem(), iOutputFormat);
}

// Content that DoSaveAsXML leaves out does not affect the hash.
std::string TPersistentListItem::GetHash() {
    return MD5DigestToHex(MD5DigestOfString(GetXMLUTF8(ofNone)));
}

void TPersistentListItem::Load(const TRef<IPersistentObject>& iSource) {
    TUpdateBracket bracket(this);
    DoLoad(iSource);
    AddChangeFlags(cdAll);
}

TRef<IPersistentObject> TPersistentListItem::Save() {
    TReadBracket lock(this);
    return DoSave();
}

void TPersistentListItem::DoLoad(const TRef<IPersistentObject>& iSource) {
    // A null source reads nothing, though Load still reports every flag.
    if (iSource)
        ReadStreamableProperties(*this, iSource);
}

// With both answers false the result is an empty object, not null.
TRef<IPersistentObject> TPersistentListItem::DoSave() {
    TRef<IPersistentObject> result = CreatePersistentObject();
    if (StoreClassID())
        result->SetString("Class", GetObjectClassID());
    if (StorePublishedProperties())
        WriteStreamableProperties(*this, result);
    return result;
}

} // namespace kestrova
