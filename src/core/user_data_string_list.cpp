/*
 * Converts between a list of name=value lines and XML elements. Both directions go through free
 * functions, so other lists can use the same layout under another element name, while the class
 * fixes the name for saving and refills itself on loading.
 */
#include "core/user_data_string_list.h"

namespace kestrova {

XmlElement SaveNameValueItems(const TStringListEx& list, const TRef<XmlDocument>& iDocument,
                              const std::string& iNodeName) {
    XmlElement element = iDocument->CreateElement(iNodeName);
    for (int32_t i = 0; i < list.Count(); ++i) {
        std::string name = list.Name(i);
        // A line without a name is not saved, and the reader would skip such an item anyway.
        if (name.empty()) continue;
        XmlElement item = element.AddElement("Item");
        XMLAddTextElement(item, "Name", name);
        XMLAddTextElement(item, "Value", list.ValueFromIndex(i));
    }
    return element;
}

void ReadNameValueItems(const XmlElement& iXML,
                        const std::function<void(const std::string& name, const std::string& value)>& onItem) {
    if (!iXML) return;
    for (const XmlElement& item : iXML.ChildElements()) {
        if (item.NodeName() != "Item") continue;
        XmlElement name, value;
        for (const XmlElement& child : item.ChildElements()) {
            if (child.NodeName() == "Name") name = child;
            else if (child.NodeName() == "Value") value = child;
        }
        if (!name || !value) continue;
        std::string nameText = name.Text();
        if (!nameText.empty()) onItem(nameText, value.Text());
    }
}

XmlElement TUserDataStringList::SaveAsXML(const TRef<XmlDocument>& iDocument) const {
    return SaveNameValueItems(*this, iDocument, "Attributes");
}

void TUserDataStringList::LoadFromXML(const XmlElement& iXML) {
    TStringListUpdate update(*this);
    // Clearing precedes reading, so a null element leaves an empty list, not the old lines.
    Clear();
    // Appending instead of assigning by name is what keeps repeated names.
    ReadNameValueItems(iXML, [this](const std::string& name, const std::string& value) { Add(name + "=" + value); });
}

} // namespace kestrova
