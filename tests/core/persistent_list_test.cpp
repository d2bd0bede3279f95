/*
 * Checks how whole lists are saved, loaded, copied and hashed, as XML, as files and as value
 * trees. Most round trips save one list and load the result into another, which often starts with
 * a stale item to prove that loading replaces the content. The failure tests pin down what remains
 * afterwards: a faulty entry keeps the items before it, while a file that cannot be parsed changes
 * nothing. Loading creates items through the factory that the fixture registers, so the class name
 * in each entry has to match the registered one.
 */
#include "core/exceptions.h"
#include "core/md5.h"
#include "persistent_test_support.h"
#include "support/file_size_limit.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

using TTitles = std::vector<std::string>;

class PersistentList : public TPersistentFixture {
protected:
    // Gives the tests the root element of a text, the form in which LoadFromXML takes a list.
    static XmlElement RootOf(const std::string& xml) {
        return LoadXMLString(xml)->DocumentElement();
    }
    std::string JsonOf(const TRef<IPersistentStorage>& tree) { return tree->AsJSon(false, false); }
};

TEST_F(PersistentList, AnEmptyListSavesAsAnEmptyElementAndAnEmptyArray) {
    auto list = NewList();
    XmlElement root = RootOf(list->GetXMLUTF8(ofNone, false));
    EXPECT_EQ(root.NodeName(), "TestList");
    EXPECT_TRUE(root.ChildNodes().empty());
    EXPECT_EQ(JsonOf(list->Save()), R"({"Items":[]})");

    // The stale item would survive if loading an empty element did not clear the list first.
    auto loaded = NewList({"stale"});
    loaded->LoadFromXML(root);
    EXPECT_EQ(loaded->GetCount(), 0);
    // The XML load left the list empty, so it needs an item again for the value tree load to
    // clear.
    loaded->Add(IBaseList::TItem(NewItem("stale").get()));
    loaded->Load(list->Save());
    EXPECT_EQ(loaded->GetCount(), 0);
}

TEST_F(PersistentList, XMLRoundTripRebuildsTheItemsThroughTheFactory) {
    auto list = NewList({"one", "two"});
    auto loaded = NewList();
    // The indented form puts white space between the items, and the load has to accept it; other
    // text there stops the load, as the TextBetweenItems case shows.
    loaded->LoadFromXML(RootOf(list->GetXMLUTF8(ofIndent, false)));
    EXPECT_EQ(Titles(*loaded), (TTitles{"one", "two"}));
    // Equal titles alone would also pass with shared items, so the objects themselves must differ.
    EXPECT_NE(loaded->GetListItem(0).get(), list->GetListItem(0).get());
}

TEST_F(PersistentList, SaveToFileWritesIndentedUTF8WithoutMetadata) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    TTempFolder folder;
    // The umlaut and sharp s take two bytes each in UTF-8, and the second title has the characters
    // that XML must escape.
    auto list = NewList<TTestMetadataList>({"Grüße", "b & <c>"});
    list->GetPersistentListItemMetadata(0)->SetTag(3);
    const std::string file = folder.File("list.xml");
    list->SaveToFile(file);
    const std::string text = ReadBytes(file);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with this prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TestList>\n  <TestItem ", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("Metadata"), std::string::npos);
    EXPECT_NE(text.find("Grüße"), std::string::npos);
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(file) + " 2>&1").exitCode, 0);

    auto loaded = NewList();
    loaded->LoadFromFile(file);
    EXPECT_EQ(Titles(*loaded), (TTitles{"Grüße", "b & <c>"}));
}

TEST_F(PersistentList, ASaveThatFailsLeavesTheSavedFileAsItWas) {
    TTempFolder folder;
    const std::string file = folder.File("events.xml");
    NewList({"kept"})->SaveToFile(file);
    const std::string saved = ReadBytes(file);
    auto longer = NewList();
    // The titles alone take at least 100 times 29 bytes, far more than the 100 bytes the limit
    // below allows beyond the size of the saved file.
    for (int i = 0; i < 100; ++i)
        longer->Add(IBaseList::TItem(NewItem("A much longer entry, number " + std::to_string(i)).get()));
    {
        // Room for the old size plus 100 bytes lets the write begin and fail part way. The block
        // ends the limit's lifetime before the file is read and loaded again.
        TFileSizeLimit fullDisk(saved.size() + 100);
        ASSERT_TRUE(fullDisk.Set());
        EXPECT_THROW(longer->SaveToFile(file), EInOutError);
    }
    EXPECT_EQ(ReadBytes(file), saved);
    auto loaded = NewList();
    loaded->LoadFromFile(file);
    EXPECT_EQ(Titles(*loaded), (TTitles{"kept"}));
}

TEST_F(PersistentList, MetadataIsTheLastChildOfEachItemWhenAsked) {
    auto list = NewList<TTestMetadataList>({"a", "b"});
    Supports<TTestMetadata>(list->GetPersistentListItemMetadata(1))->SetNote("second");
    XmlElement root = RootOf(list->GetXMLUTF8(ofIndent, true));
    auto items = root.ChildElements();
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        auto children = item.ChildNodes();
        ASSERT_FALSE(children.empty());
        // The text was indented, so this also requires that white space after the metadata does
        // not count as a child node.
        EXPECT_EQ(children.back().NodeName(), "Metadata");
    }
    EXPECT_EQ(items[1].FirstChild("Metadata").GetAttribute("Note"), "second");

    auto loaded = NewList<TTestMetadataList>();
    loaded->LoadFromXML(root);
    EXPECT_EQ(Supports<TTestMetadata>(loaded->GetPersistentListItemMetadata(1))->GetNote(),
              "second");
    // The first item's note stays empty, which shows that each metadata element went to its own
    // item.
    EXPECT_EQ(Supports<TTestMetadata>(loaded->GetPersistentListItemMetadata(0))->GetNote(), "");
}

TEST_F(PersistentList, UnindentedXMLHasNoWhiteSpaceBetweenElements) {
    auto list = NewList<TTestMetadataList>({"a", "b"});
    const std::string text = list->GetXMLUTF8(ofNone, true);
    // The whole text is compared, so the order of the attributes counts too, and an empty note is
    // still written as an attribute.
    EXPECT_EQ(
        text,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><TestList>"
        "<TestItem Class=\"TestItem\" Title=\"a\" Counter=\"0\"><Metadata Note=\"\"/></TestItem>"
        "<TestItem Class=\"TestItem\" Title=\"b\" Counter=\"0\"><Metadata Note=\"\"/></TestItem>"
        "</TestList>");
}

TEST_F(PersistentList, SaveAsXMLRenamedNamesTheListElement) {
    auto list = NewList({"a"});
    auto document = XmlDocument::Create();
    XmlElement element = list->SaveAsXMLRenamed(document, "StartActions", false);
    EXPECT_EQ(element.NodeName(), "StartActions");
    EXPECT_EQ(element.ChildElements().size(), 1u);
    // The other name applies to that one call; a plain save uses the class's element name again.
    EXPECT_EQ(list->SaveAsXML(document, false).NodeName(), "TestList");
}

TEST_F(PersistentList, UTF16TextDeclaresItsEncoding) {
    auto list = NewList({"a"});
    std::u16string text = list->GetXMLUTF16(ofNone, false);
    EXPECT_EQ(text.rfind(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><TestList>", 0), 0u);
}

struct TLoadErrorCase {
    const char* name;
    const char* xml;
    const char* message; // nullptr: the interface-cast error
};

class PersistentListLoadErrors : public PersistentList,
                                 public ::testing::WithParamInterface<TLoadErrorCase> {};

// The load stops at the faulty entry; the items before it stay and one change is posted.
TEST_P(PersistentListLoadErrors, StopTheLoadAfterTheItemsBeforeIt) {
    auto list = NewList({"old"});
    Observe(list.get());
    try {
        list->LoadFromXML(RootOf(GetParam().xml));
        FAIL() << "no exception";
    } catch (const EIntfCastError&) {
        // A case that expects a message fails here, since its pointer is not null.
        EXPECT_EQ(GetParam().message, nullptr);
    } catch (const EMessage& error) {
        ASSERT_NE(GetParam().message, nullptr);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    // The old item is gone although the load failed: the list is cleared before the entries are
    // read.
    EXPECT_EQ(Titles(*list), (TTitles{"first"}));
    auto received = ReceivedUpToMarker(list.get());
    // Clearing the list, adding the first item and stopping at the fault together post a single
    // message.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_CHANGE");
}

// Each case puts a good item before the faulty entry. A missing class reads as empty, so its
// message ends after the colon and space, and class names are compared with their case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersistentListLoadErrors,
    ::testing::Values(
        TLoadErrorCase{
            "NoClass",
            R"(<TestList><TestItem Class="TestItem" Title="first"/><TestItem Title="x"/></TestList>)",
            "Unknown class: "},
        TLoadErrorCase{
            "ClassInOtherCase",
            R"(<TestList><TestItem Class="TestItem" Title="first"/><TestItem Class="testitem"/></TestList>)",
            "Unknown class: testitem"},
        TLoadErrorCase{
            "TextBetweenItems",
            R"(<TestList><TestItem Class="TestItem" Title="first"/>text<TestItem Class="TestItem"/></TestList>)",
            nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PersistentList, AnItemsEntryThatIsNoObjectStopsTheValueTreeLoad) {
    auto tree = NewList({"first"})->Save()->AsObject();
    TRef<IPersistentArray> items;
    // The array found is the one inside the tree, so the string added to it becomes the second
    // entry that Load meets.
    ASSERT_TRUE(tree->FindArray("Items", items));
    items->AddString("not an item");
    auto list = NewList({"old"});
    EXPECT_THROW(list->Load(TRef<IPersistentStorage>(tree.get())), EIntfCastError);
    EXPECT_EQ(Titles(*list), (TTitles{"first"}));
}

TEST_F(PersistentList, AFileThatDoesNotParseLeavesTheListAlone) {
    TTempFolder folder;
    auto list = NewList({"kept"});
    const std::string broken = folder.File("broken.xml");
    // The attribute value without quotes stands on the third line of the text, which is the line
    // number the message has to give.
    WriteBytes(broken,
               "<?xml version=\"1.0\"?>\n<TestList>\n  <TestItem Class=TestItem/>\n</TestList>\n");
    try {
        list->LoadFromFile(broken);
        FAIL() << "no exception";
    } catch (const EMessage& error) {
        std::string message = error.what();
        EXPECT_EQ(message.rfind("XML Error ", 0), 0u) << message;
        EXPECT_NE(message.find(", Line 3, Position "), std::string::npos) << message;
    }
    // The title is still there, so the list is not cleared until the file has been parsed.
    EXPECT_EQ(Titles(*list), (TTitles{"kept"}));

    const std::string declarationOnly = folder.File("empty.xml");
    // A declaration without a root element gets a message of its own, with no line or position.
    WriteBytes(declarationOnly, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    try {
        list->LoadFromFile(declarationOnly);
        FAIL() << "no exception";
    } catch (const EMessage& error) {
        EXPECT_STREQ(error.what(), "Not a valid XML file.");
    }
    EXPECT_EQ(Titles(*list), (TTitles{"kept"}));
}

TEST_F(PersistentList, ValueTreeEntriesHoldClassFirstThenTheProperties) {
    KESTROVA_REQUIRE_TOOL("jq");
    auto list = NewList<TTestMetadataList>({"a", "b"});
    list->GetPersistentListItemMetadata(0)->SetTag(1);
    const std::string json = JsonOf(list->SaveEx(true));
    // Asking for metadata makes no difference to the value tree of this list.
    EXPECT_EQ(json, JsonOf(list->SaveEx(false)));
    TTempFolder folder;
    WriteBytes(folder.File("list.json"), json);
    // The jq function keys_unsorted keeps the order of the entry, where keys would sort the names
    // and hide a misplaced Class.
    TToolResult jq = RunTool("jq -c '[.Items[] | keys_unsorted[0]], [.Items[].Title], (.Items[0] | "
                             "keys_unsorted | length)' " +
                             ShellQuote(folder.File("list.json")));
    EXPECT_EQ(jq.exitCode, 0);
    // The 10 is Class plus the nine properties in the table of TTestItem; a property added there
    // changes this number.
    EXPECT_EQ(jq.output, "[\"Class\",\"Class\"]\n[\"a\",\"b\"]\n10\n");

    auto loaded = NewList();
    loaded->Load(list->Save());
    EXPECT_EQ(Titles(*loaded), (TTitles{"a", "b"}));
    // A null tree is accepted and empties the list.
    loaded->Load(nullptr);
    EXPECT_EQ(loaded->GetCount(), 0);
}

TEST_F(PersistentList, CopyAndCloneAreDeep) {
    auto source = NewList({"a", "b"});
    auto copy = NewList({"x"});
    copy->Copy(TRef<IPersistentList>(source.get()), false);
    auto clone = source->Clone(false);
    EXPECT_TRUE(Supports<TTestList>(clone));
    for (IBaseList* list :
         {static_cast<IBaseList*>(copy.get()), static_cast<IBaseList*>(clone.get())}) {
        EXPECT_EQ(Titles(*list), (TTitles{"a", "b"}));
        EXPECT_NE(list->GetListItem(0).get(), source->GetListItem(0).get());
        // Changing the items of the copy and the clone shows that the source has its own, as its
        // titles are compared once more after the loop.
        Supports<TTestItem>(list->GetListItem(0))->SetTitle("changed");
    }
    EXPECT_EQ(Titles(*source), (TTitles{"a", "b"}));
}

TEST_F(PersistentList, CloneWithMetadataCopiesItIntoTheNewListsObjects) {
    auto source = NewList<TTestMetadataList>({"a"});
    auto sourceMetadata = Supports<TTestMetadata>(source->GetPersistentListItemMetadata(0));
    sourceMetadata->SetNote("note");
    auto withMetadata = source->Clone(true);
    auto metadata = Supports<TTestMetadata>(withMetadata->GetPersistentListItemMetadata(0));
    ASSERT_TRUE(metadata);
    EXPECT_NE(metadata.get(), sourceMetadata.get());
    EXPECT_EQ(metadata->GetNote(), "note");
    // Sharing the new list's mutex shows that the metadata belongs to the clone and not to the
    // source list.
    EXPECT_EQ(metadata->Mutex(), Supports<TTestMetadataList>(withMetadata)->Mutex());
    // Without metadata the clone still has a metadata object for the item, but its note is empty.
    EXPECT_EQ(
        Supports<TTestMetadata>(source->Clone(false)->GetPersistentListItemMetadata(0))->GetNote(),
        "");
}

TEST_F(PersistentList, HashIdentifiesTheStoredContent) {
    auto first = NewItem("same", 4);
    auto second = NewItem("same", 4);
    // The items have different object IDs, so the equal hashes below show that the ID is not part
    // of the hash.
    ASSERT_NE(first->GetObjectID(), second->GetObjectID());
    const std::string hash = first->GetHash();
    EXPECT_EQ(hash, second->GetHash());
    // The hash is taken over the unindented XML, so whatever TTestItem leaves out of its XML, such
    // as Duration, does not affect it.
    EXPECT_EQ(hash, MD5DigestToHex(MD5DigestOfString(first->GetXMLUTF8(ofNone))));
    // An MD5 digest has 16 bytes, which makes 32 hexadecimal digits, here in upper case.
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    second->SetCounter(5);
    EXPECT_NE(hash, second->GetHash());
}

TEST_F(PersistentList, ClipboardFormatNamesTheElement) {
    // The second word is the element name of the class, so the playlist differs from its base
    // class here.
    EXPECT_EQ(NewList()->GetClipboardFormatName(), "Kestrova TestList");
    EXPECT_EQ(NewList<TTestPlaylist>()->GetClipboardFormatName(), "Kestrova Playlist");
}

} // namespace
} // namespace kestrova::test
