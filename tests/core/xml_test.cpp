/*
 * Checks that XML documents are built, written, searched and read back without loss. Several tests
 * start from the same small playlist, turn it into text in one of three formats and compare that
 * with literals or parse it again. Others parse short texts of their own to check searching, line
 * breaks and error messages. The writer is tested both as a whole string and as pieces passed to a
 * callback, and the two must agree exactly.
 */
#include "core/exceptions.h"
#include "core/xml.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// The title holds "&", "<" and letters outside ASCII, so each format has to escape and encode. The
// expected texts below, and the child count in the sink test, depend on this exact tree.
TRef<XmlDocument> SampleDocument() {
    auto document = XmlDocument::Create();
    XmlElement root = document->CreateElement("Playlist");
    XmlElement pending = document->CreateElement("Item"); // made before it has a place
    document->SetDocumentElement(root);
    pending.SetAttribute("Class", "File");
    XMLAddTextElement(pending, "Title", "Grüße & <Tag>");
    root.AppendChild(pending);
    document->CreateElement("Never"); // never placed: not written
    return document;
}

TEST(XmlTest, ThreeOutputFormats) {
    auto document = SampleDocument();
    EXPECT_EQ(XMLToUTF8Text(document, ofNone),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Playlist><Item "
              "Class=\"File\"><Title>Grüße &amp; "
              "&lt;Tag&gt;</Title></Item></Playlist>");
    // Flat puts tags on lines of their own without indentation; indent adds two blanks per level.
    // An element that holds just text stays on one line in both, since added breaks would become
    // part of its text.
    EXPECT_EQ(XMLToUTF8Text(document, ofFlat),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Playlist>\n<Item "
              "Class=\"File\">\n<Title>Grüße &amp; "
              "&lt;Tag&gt;</Title>\n</Item>\n</Playlist>\n");
    EXPECT_EQ(XMLToUTF8Text(document, ofIndent),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Playlist>\n  <Item Class=\"File\">\n   "
              " <Title>Grüße "
              "&amp; &lt;Tag&gt;</Title>\n  </Item>\n</Playlist>\n");
    std::u16string utf16 = XMLToUTF16Text(document, ofNone);
    // The 38 characters run up to the "?" before the closing bracket. The declaration must name
    // utf-16 here, not the utf-8 of the other function.
    EXPECT_EQ(utf16.substr(0, 38), u"<?xml version=\"1.0\" encoding=\"utf-16\"?");
    EXPECT_NE(utf16.find(u"Grüße"), std::u16string::npos);
    EXPECT_EQ(document->Serialize(ofIndent, ""),
              "<Playlist>\n  <Item Class=\"File\">\n    <Title>Grüße &amp; &lt;Tag&gt;</Title>\n  "
              "</Item>\n</Playlist>\n")
        << "no declaration without an encoding name";
}

TEST(XmlTest, SelectFirstElementTakesTheFirstMatchInDocumentOrder) {
    auto document =
        LoadXMLString("<Root><A><B n=\"1\"/></A><C><B n=\"2\"/></C><A><B n=\"3\"/></A></Root>");
    // B elements 1 and 3 both match this path, and 1 comes first. A path without a match gives an
    // element that tests false, even when the root's own name is what differs.
    EXPECT_EQ(document->SelectFirstElement("/Root/A/B").GetAttribute("n"), "1");
    EXPECT_EQ(document->SelectFirstElement("/Root/C/B").GetAttribute("n"), "2");
    EXPECT_FALSE(document->SelectFirstElement("/Root/D/B"));
    EXPECT_FALSE(document->SelectFirstElement("/Other/A/B"));
}

TEST(XmlTest, ReadsBackWhatItWrote) {
    TTempFolder folder;
    WriteBytes(folder.File("list.xml"), XMLToUTF8Text(SampleDocument(), ofIndent));
    auto document = LoadXMLFile(folder.File("list.xml"));
    XmlElement item = document->DocumentElement().FirstChild("Item");
    ASSERT_TRUE(item);
    EXPECT_EQ(XMLGetAttribute(item, "Class"), "File");
    // A missing attribute reads as an empty text, so this call cannot tell it from an attribute
    // that is present but empty.
    EXPECT_EQ(XMLGetAttribute(item, "Missing"), "");
    EXPECT_EQ(item.FirstChild("Title").Text(), "Grüße & <Tag>");
    EXPECT_EQ(item.ChildElements().size(), 1u); // the indentation is not kept as text
    EXPECT_EQ(item.Parent().NodeName(), "Playlist");
}

// What is written is what any XML reader reads back: a raw CR would come back as LF.
TEST(XmlTest, LineBreaksAndTabsAreWrittenSoTheyReadBack) {
    struct TCase {
        std::string value;
        std::string writtenText;      // as the element's text
        std::string writtenAttribute; // as an attribute value
    };
    // CR is written as a reference everywhere. LF and tab need one only in attributes, where a
    // reader turns the raw characters into blanks; in an element's text they survive as they are.
    // In the last case each CR gets its own reference: "\r\r\n" becomes "&#13;&#13;" and then a
    // raw line feed or "&#10;".
    const std::vector<TCase> cases = {
        {"one\r\ntwo", "one&#13;\ntwo", "one&#13;&#10;two"},
        {"one\rtwo", "one&#13;two", "one&#13;two"},
        {"one\ntwo", "one\ntwo", "one&#10;two"},
        {"one\ttwo", "one\ttwo", "one&#09;two"},
        {"\r\r\n", "&#13;&#13;\n", "&#13;&#13;&#10;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.writtenText);
        auto document = XmlDocument::Create();
        XmlElement root = document->CreateElement("R");
        document->SetDocumentElement(root);
        root.SetAttribute("A", c.value);
        XMLAddTextElement(root, "T", c.value);
        const std::string text = document->Serialize(ofNone, "");
        EXPECT_EQ(text, "<R A=\"" + c.writtenAttribute + "\"><T>" + c.writtenText + "</T></R>");
        auto reloaded = LoadXMLString(text);
        EXPECT_EQ(reloaded->DocumentElement().GetAttribute("A"), c.value);
        EXPECT_EQ(reloaded->DocumentElement().FirstChild("T").Text(), c.value);
        // Writing the reloaded document gives the same text again, so the "&" of a reference is
        // not escaped a second time.
        EXPECT_EQ(reloaded->Serialize(ofNone, ""), text);
    }
    // Written before: a raw CR LF reads as LF, as it always did.
    EXPECT_EQ(LoadXMLString("<R><T>one\r\ntwo</T></R>")->DocumentElement().FirstChild("T").Text(),
              "one\ntwo");
}

// The text handed out piece by piece (as it goes into a file) is the text made whole, in every
// format, declaration and character references included; a large document comes in many pieces.
TEST(XmlTest, SerialisingIntoASinkGivesTheSameTextInPieces) {
    auto document = SampleDocument();
    XmlElement root = document->DocumentElement();
    // The CR LF in each line makes the writer put a character reference in the middle of the text.
    for (int i = 0; i < 2000; ++i) XMLAddTextElement(root, "Line", "text\r\nnumber " + std::to_string(i));
    for (TOutputFormat format : {ofNone, ofFlat, ofIndent})
        for (const std::string encoding : {"", "utf-8"}) {
            SCOPED_TRACE(std::to_string(format) + " " + encoding);
            std::string joined;
            int pieces = 0;
            document->Serialize(format, encoding, [&](std::string_view piece) {
                // The piece is only a view, so it is copied during the call.
                joined.append(piece);
                ++pieces;
            });
            EXPECT_TRUE(joined == document->Serialize(format, encoding));
            EXPECT_GT(pieces, 2);
        }
    TTempFolder folder;
    const std::string file = folder.File("list.xml");
    // The file exists with other content, which must be replaced completely.
    WriteBytes(file, "old");
    WriteXMLFileReplacing(file, document, ofIndent);
    // The file gets no XML declaration: it equals the text made with an empty encoding name.
    EXPECT_TRUE(ReadBytes(file) == document->Serialize(ofIndent, ""));
    // The 2000 lines plus the Item that was there before.
    EXPECT_EQ(LoadXMLFile(file)->DocumentElement().ChildElements().size(), 2001u);
}

TEST(XmlTest, ErrorsNameLineAndPosition) {
    try {
        LoadXMLString("<a>\n  <b></c>\n</a>");
        FAIL() << "no exception";
    } catch (const EMessage& e) {
        // Lines and positions count from 1: in the second line two blanks, "<b>" and "</" take
        // positions 1 to 7, so 8 is the "c" that does not match.
        EXPECT_EQ(e.Message(), "XML Error 14, Line 2, Position 8: Start-end tags mismatch");
    }
    TTempFolder folder;
    WriteBytes(folder.File("empty.xml"), "<!-- nothing -->");
    try {
        // A file with no root element is refused, while LoadXMLString below accepts the same text.
        // A caller of LoadXMLString therefore has to allow for a document without one.
        LoadXMLFile(folder.File("empty.xml"));
        FAIL() << "no exception";
    } catch (const EMessage& e) {
        EXPECT_EQ(e.Message(), "Not a valid XML file.");
    }
    EXPECT_NO_THROW(LoadXMLString("<!-- nothing -->"));
    EXPECT_THROW(LoadXMLFile(folder.File("missing.xml")), EInOutError);
}

TEST(XmlTest, AnElementCannotMoveIntoItselfOrAnotherDocument) {
    auto document = SampleDocument();
    XmlElement root = document->DocumentElement();
    XmlElement item = root.FirstChild("Item");
    // The root already holds the item, so this move would close a loop in the tree.
    EXPECT_THROW(item.AppendChild(root), ELogicError);
    // The target belongs to a second document built on the spot, and a node cannot leave the
    // document that created it this way.
    EXPECT_THROW(SampleDocument()->DocumentElement().AppendChild(item), ELogicError);
}

} // namespace
} // namespace kestrova::test
