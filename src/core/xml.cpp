/*
 * Wraps a pugixml tree in a counted XmlDocument and small XmlElement handles. A handle holds a
 * reference to its document and a bare node pointer, so the document stays alive but the pointer
 * is good only while its node exists; SetText, SetDocumentElement and LoadFromString destroy
 * nodes. CreateElement puts a new element under a hidden holder, and AppendChild or
 * SetDocumentElement moves it to its place. Output to strings and files runs through one
 * Serialize, which sends it to a sink piece by piece.
 */
#include "core/xml.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "core/utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

namespace kestrova {

namespace {

pugi::xml_node NodeOf(pugi::xml_node_struct* p) { return pugi::xml_node(p); }

// Collects text in document order through all levels and skips comments: "<a>x<b>y</b>z</a>" gives
// "xyz".
void AppendText(const pugi::xml_node& node, std::string& ioText) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) ioText += child.value();
        else if (child.type() == pugi::node_element) AppendText(child, ioText);
    }
}

// Every XML reader turns a raw CR (and CR LF) in text into LF, so a CR written as it is would not
// be read back: it goes out as a character reference. pugixml already writes control characters
// in attribute values as references, and the indentation it adds uses LF only, so a raw CR in its
// output can only come from the text of an element.
struct TXmlSinkWriter final : pugi::xml_writer {
    explicit TXmlSinkWriter(const XmlDocument::TSink& target) : sink(target) {}
    const XmlDocument::TSink& sink;
    void write(const void* data, size_t size) override {
        const std::string_view chunk(static_cast<const char*>(data), size);
        // "a\rb" goes out as "a", "&#13;" and "b". A CR is a single byte, so it does not matter
        // where pugixml cuts its chunks.
        for (size_t start = 0;;) {
            const size_t cr = chunk.find('\r', start);
            // When no CR is left, cr is npos and substr limits the length to the end of the chunk,
            // so this line also sends the tail.
            if (cr != start) sink(chunk.substr(start, cr - start));
            if (cr == std::string_view::npos) break;
            sink("&#13;");
            start = cr + 1;
        }
    }
};

} // namespace

// Unplaced elements wait under a holder element that lookups and output skip: pugixml nodes
// always belong to a place in their document.
struct XmlDocument::TImpl {
    pugi::xml_document document;
    pugi::xml_node holder;

    pugi::xml_node Holder() {
        // Created on first use, so a document that is only loaded and read never has a holder.
        if (!holder) holder = document.append_child("unplaced");
        return holder;
    }
    // The first test matters because two null nodes compare equal.
    bool IsHolder(const pugi::xml_node& node) const { return holder && node == holder; }
};

XmlElement::XmlElement(TRef<XmlDocument> document, pugi::xml_node_struct* node)
    : m_document(std::move(document)), m_node(node) {}

std::string XmlElement::NodeName() const { return NodeOf(m_node).name(); }

std::string XmlElement::Text() const {
    std::string text;
    AppendText(NodeOf(m_node), text);
    return text;
}

void XmlElement::SetText(const std::string& text) const {
    pugi::xml_node node = NodeOf(m_node);
    // This removes child elements as well as text, so handles to them must not be used afterwards.
    node.remove_children();
    node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

bool XmlElement::HasAttribute(const std::string& name) const {
    return bool(NodeOf(m_node).attribute(name.c_str()));
}

std::string XmlElement::GetAttribute(const std::string& name) const {
    // pugixml gives an empty text for a missing attribute; HasAttribute tells it from an empty
    // one.
    return NodeOf(m_node).attribute(name.c_str()).value();
}

void XmlElement::SetAttribute(const std::string& name, const std::string& value) const {
    pugi::xml_node node = NodeOf(m_node);
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) attribute = node.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
}

XmlElement XmlElement::AppendChild(const XmlElement& child) const {
    // pugixml moves nodes only within one document, so this case gets its own message before the
    // move is tried.
    if (child.m_document.get() != m_document.get())
        throw ELogicError("XmlElement::AppendChild: the child belongs to another document");
    // The child leaves its old place, be it the holder or another parent; nothing is copied, and
    // the child handle still refers to the same node.
    pugi::xml_node moved = NodeOf(m_node).append_move(NodeOf(child.m_node));
    if (!moved) throw ELogicError("XmlElement::AppendChild: an element cannot contain itself");
    return XmlElement(m_document, moved.internal_object());
}

XmlElement XmlElement::AddElement(const std::string& name) const {
    return XmlElement(m_document, NodeOf(m_node).append_child(name.c_str()).internal_object());
}

std::vector<XmlElement> XmlElement::ChildElements() const {
    std::vector<XmlElement> children;
    for (pugi::xml_node child : NodeOf(m_node).children())
        if (child.type() == pugi::node_element) children.push_back(XmlElement(m_document, child.internal_object()));
    return children;
}

// Includes texts and comments, so callers need IsElement to tell the nodes apart.
std::vector<XmlElement> XmlElement::ChildNodes() const {
    std::vector<XmlElement> children;
    for (pugi::xml_node child : NodeOf(m_node).children())
        children.push_back(XmlElement(m_document, child.internal_object()));
    return children;
}

bool XmlElement::IsElement() const { return m_node && NodeOf(m_node).type() == pugi::node_element; }

XmlElement XmlElement::FirstChild(const std::string& name) const {
    pugi::xml_node child = NodeOf(m_node).child(name.c_str());
    return child ? XmlElement(m_document, child.internal_object()) : XmlElement();
}

XmlElement XmlElement::Parent() const {
    pugi::xml_node parent = NodeOf(m_node).parent();
    // The parent of the root is the document node, which is no element, so the root gives an empty
    // handle.
    if (!parent || parent.type() != pugi::node_element) return {};
    return XmlElement(m_document, parent.internal_object());
}

XmlDocument::XmlDocument() : m_impl(std::make_unique<TImpl>()) {}
XmlDocument::~XmlDocument() = default;

TRef<XmlDocument> XmlDocument::Create() { return TRef<XmlDocument>(new XmlDocument()); }

XmlElement XmlDocument::CreateElement(const std::string& name) {
    return XmlElement(this, m_impl->Holder().append_child(name.c_str()).internal_object());
}

XmlElement XmlDocument::DocumentElement() {
    for (pugi::xml_node child : m_impl->document.children())
        if (child.type() == pugi::node_element && !m_impl->IsHolder(child))
            return XmlElement(this, child.internal_object());
    return {};
}

void XmlDocument::SetDocumentElement(const XmlElement& element) {
    if (element.m_document.get() != this)
        throw ELogicError("XmlDocument::SetDocumentElement: the element belongs to another document");
    XmlElement old = DocumentElement();
    if (old == element) return;
    // The new root is moved before the old one is removed, because it may lie inside the old one
    // and would be destroyed with it.
    m_impl->document.append_move(NodeOf(element.m_node));
    if (old) m_impl->document.remove_child(NodeOf(old.m_node));
}

void XmlDocument::LoadFromString(const std::string& text) {
    // Loading destroys all nodes of the document, the holder among them. If its handle were kept,
    // Holder would append to a node that no longer exists.
    m_impl->holder = pugi::xml_node();
    pugi::xml_parse_result result = m_impl->document.load_buffer(text.data(), text.size());
    // A document without an element is not an error here; LoadXMLFile checks for one.
    if (result || result.status == pugi::status_no_document_element) return;
    // Line and position (1-based) from pugixml's byte offset.
    auto end = static_cast<size_t>(std::clamp<ptrdiff_t>(result.offset, 0, ptrdiff_t(text.size())));
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '\n') ++line, lineStart = i + 1;
    int position = static_cast<int>(end - lineStart) + 1;
    throw EMessage(Format(_("XML Error %d, Line %d, Position %d: %s"), static_cast<int>(result.status), line,
                          position, result.description()));
}

void XmlDocument::LoadFromFile(const std::string& fileName) { LoadFromString(ReadFileBytes(fileName)); }

std::string XmlDocument::Serialize(TOutputFormat format, const std::string& encodingName) {
    std::string text;
    Serialize(format, encodingName, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

void XmlDocument::Serialize(TOutputFormat format, const std::string& encodingName, const TSink& sink) {
    // The declaration is written below with the encoding name of the caller, so pugixml must not
    // add its own, and one that was loaded is skipped in the loop. An empty name gives no
    // declaration.
    unsigned flags = pugi::format_no_declaration;
    const char* indent = "";
    // format_indent with an empty indent string still breaks lines; only ofIndent adds two spaces
    // per level.
    if (format == ofNone) flags |= pugi::format_raw;
    else flags |= pugi::format_indent;
    if (format == ofIndent) indent = "  ";
    if (!encodingName.empty()) {
        std::string declaration = "<?xml version=\"1.0\" encoding=\"" + encodingName + "\"?>";
        if (format != ofNone) declaration += '\n';
        sink(declaration);
    }
    TXmlSinkWriter writer(sink);
    for (pugi::xml_node child : m_impl->document.children()) {
        if (m_impl->IsHolder(child) || child.type() == pugi::node_declaration) continue;
        // The bytes are UTF-8 whatever encodingName says; the name appears only in the
        // declaration.
        child.print(writer, indent, flags, pugi::encoding_utf8);
    }
}

XmlElement XmlDocument::SelectFirstElement(const std::string& xpath) {
    // An expression can also match attributes or texts, so the matches are searched for the first
    // element instead of taking the first match.
    for (const pugi::xpath_node& match : m_impl->document.select_nodes(xpath.c_str())) {
        pugi::xml_node node = match.node();
        if (node && node.type() == pugi::node_element && !m_impl->IsHolder(node))
            return XmlElement(this, node.internal_object());
    }
    return {};
}

TRef<XmlDocument> LoadXMLString(const std::string& text) {
    auto document = XmlDocument::Create();
    document->LoadFromString(text);
    return document;
}

TRef<XmlDocument> LoadXMLFile(const std::string& fileName) {
    auto document = XmlDocument::Create();
    document->LoadFromFile(fileName);
    // LoadXMLString makes no such check, so its callers can get a document whose DocumentElement
    // is empty.
    if (!document->DocumentElement()) throw EMessage(_("Not a valid XML file."));
    return document;
}

XmlElement XMLAddTextElement(const XmlElement& parent, const std::string& name, const std::string& value) {
    // The element waits under the holder while its text is set. The parent handle must not be
    // empty, as its document creates the element.
    XmlElement element = parent.OwnerDocument()->CreateElement(name);
    element.SetText(value);
    return parent.AppendChild(element);
}

std::string XMLGetAttribute(const XmlElement& node, const std::string& name) { return node.GetAttribute(name); }

std::string XMLToUTF8Text(const TRef<XmlDocument>& document, TOutputFormat format) {
    return document->Serialize(format, "utf-8");
}

std::u16string XMLToUTF16Text(const TRef<XmlDocument>& document, TOutputFormat format) {
    // The declaration already names utf-16 while the text is still UTF-8; the conversion
    // afterwards makes the two agree.
    return Utf8ToUtf16(document->Serialize(format, "utf-16"));
}

void WriteXMLFileReplacing(const std::string& fileName, const TRef<XmlDocument>& document, TOutputFormat format,
                           const std::string& encoding) {
    // The text of a long document is never held whole.
    WriteFileReplacing(fileName, [&document, format, &encoding](const TByteSink& sink) {
        document->Serialize(format, encoding, sink);
    });
}

} // namespace kestrova
