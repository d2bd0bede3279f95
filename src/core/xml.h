#pragma once
// A thin XML document over pugixml: documents are reference counted, elements are handles that
// keep their document alive. An element made with CreateElement stays unplaced (invisible in the
// output) until it is appended somewhere. Texts are UTF-8; output uses LF line ends.
// A document is used by one thread at a time.

#include "core/ref_counted.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace kestrova {

enum TOutputFormat : uint8_t {
    ofNone,   // no white space added
    ofFlat,   // one element per line, no indentation
    ofIndent, // one element per line, two blanks per level
};

class XmlDocument;

class XmlElement {
public:
    XmlElement() = default;
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const XmlElement& other) const { return m_node == other.m_node; }

    std::string NodeName() const;
    // The text of all descendant text and CDATA nodes, in document order.
    std::string Text() const;
    // Replaces the children by one text node.
    void SetText(const std::string& text) const;
    bool HasAttribute(const std::string& name) const;
    std::string GetAttribute(const std::string& name) const; // "" when absent
    void SetAttribute(const std::string& name, const std::string& value) const;

    // Moves child (of the same document) to the end of this element's children.
    XmlElement AppendChild(const XmlElement& child) const;
    XmlElement AddElement(const std::string& name) const;
    std::vector<XmlElement> ChildElements() const;
    // Every child node in document order, texts and CDATA sections too; IsElement tells them apart.
    std::vector<XmlElement> ChildNodes() const;
    bool IsElement() const;
    XmlElement FirstChild(const std::string& name) const; // null handle when none
    XmlElement Parent() const;
    const TRef<XmlDocument>& OwnerDocument() const { return m_document; }

private:
    friend class XmlDocument;
    XmlElement(TRef<XmlDocument> document, pugi::xml_node_struct* node);

    TRef<XmlDocument> m_document;
    pugi::xml_node_struct* m_node = nullptr;
};

using XmlNode = XmlElement;

class XmlDocument final : public TRefCounted {
public:
    static TRef<XmlDocument> Create();
    ~XmlDocument() override;

    XmlElement CreateElement(const std::string& name);
    XmlElement DocumentElement();
    // Makes element the document element, replacing any earlier one.
    void SetDocumentElement(const XmlElement& element);

    // Raise EMessage "XML Error %d, Line %d, Position %d: %s" on a parse error.
    void LoadFromString(const std::string& text);
    void LoadFromFile(const std::string& fileName);
    // The document with the declaration of the given encoding name first; an empty name
    // writes no declaration.
    std::string Serialize(TOutputFormat format, const std::string& encodingName);
    // The same bytes handed to sink piece by piece as they are made (straight into a file).
    using TSink = std::function<void(std::string_view)>;
    void Serialize(TOutputFormat format, const std::string& encodingName, const TSink& sink);
    // The first element the XPath expression selects, in document order; null handle when none.
    XmlElement SelectFirstElement(const std::string& xpath);

private:
    XmlDocument();
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// A new document loaded from the file; without a document element it raises the translated
// "Not a valid XML file.".
TRef<XmlDocument> LoadXMLFile(const std::string& fileName);
TRef<XmlDocument> LoadXMLString(const std::string& text);
XmlElement XMLAddTextElement(const XmlElement& parent, const std::string& name, const std::string& value);
std::string XMLGetAttribute(const XmlElement& node, const std::string& name);
// The document as UTF-8 bytes with <?xml version="1.0" encoding="utf-8"?> first.
std::string XMLToUTF8Text(const TRef<XmlDocument>& document, TOutputFormat format);
// The same declared as utf-16, converted to UTF-16 (for the clipboard).
std::u16string XMLToUTF16Text(const TRef<XmlDocument>& document, TOutputFormat format);
// The document written over fileName as it is serialised (through WriteFileReplacing: the old
// file or the new one, whole). encoding: what the declaration names; "" writes no declaration, as
// the playlist files have it.
void WriteXMLFileReplacing(const std::string& fileName, const TRef<XmlDocument>& document, TOutputFormat format,
                           const std::string& encoding = "");

} // namespace kestrova
