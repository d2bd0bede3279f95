#pragma once
// TUserDataStringList: the free-form attributes of playlist and template items, stored in XML as
// "Attributes" with "Item" elements of "Name" and "Value". Unlike the map form of IStrings,
// repeated names give repeated lines and an empty value gives the line "name=".

#include "core/string_list_ex.h"
#include "core/xml.h"

#include <functional>

namespace kestrova {

class TUserDataStringList : public TStringListEx {
public:
    XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument) const;
    void LoadFromXML(const XmlElement& iXML);
};

// The element iNodeName with one "Item" (children "Name" and "Value") per line with a name.
XmlElement SaveNameValueItems(const TStringListEx& list, const TRef<XmlDocument>& iDocument,
                              const std::string& iNodeName);
// Calls onItem with the texts of the last "Name" and "Value" of every "Item" child that has both
// and a non-empty name.
void ReadNameValueItems(const XmlElement& iXML,
                        const std::function<void(const std::string& name, const std::string& value)>& onItem);

} // namespace kestrova
