/*
 * Wraps the wall's own XML in a root element for saving and finds it again for loading. The wall
 * writes and reads the pads itself.
 */
#include "window/cart_set_file.h"

#include "core/text_file.h"

namespace kestrova {

TRef<XmlDocument> CartSetDocument(ICartWallControl& wall) {
    TRef<XmlDocument> document = XmlDocument::Create();
    XmlElement root = document->CreateElement("KestrovaCartwall");
    root.SetAttribute("Version", "2");
    document->SetDocumentElement(root);
    // The wall gets the document because the element it returns has to belong to it to be
    // appended.
    root.AppendChild(wall.SaveAsXML(document));
    return document;
}

void SaveCartSet(ICartWallControl& wall, const std::string& fileName) {
    // A failed save leaves the set saved before it whole.
    WriteXMLFileReplacing(fileName, CartSetDocument(wall), ofIndent, "utf-8");
}

bool LoadCartSetDocument(ICartWallControl& wall, const TRef<XmlDocument>& document) {
    XmlElement root = document->DocumentElement();
    if (!root)
        return false;
    for (const XmlElement& child : root.ChildElements()) {
        const std::string name = child.NodeName();
        // Both spellings are accepted. The search ends at the first match, so a second wall
        // element is ignored.
        if (name == "CartWall" || name == "Cartwall") {
            wall.LoadFromXML(child);
            return true;
        }
    }
    return false;
}

bool LoadCartSet(ICartWallControl& wall, const std::string& fileName) {
    return LoadCartSetDocument(wall, LoadXMLFile(fileName));
}

} // namespace kestrova
