/*
 * Checks the string list and its adapter, from name and value lookup through the text, value tree,
 * XML and file forms to use from several threads. Lists are built with ListOf and read back with
 * Lines, so a test compares whole contents, order included. Most form tests save a list, load it
 * into another and compare the two, which shows what a form keeps and what it drops. The file
 * tests work in a temporary folder and compare raw bytes where the encoding matters.
 */
#include "core/format.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "core/text_file.h"
#include "core/update_object.h"
#include "core/user_data_string_list.h"
#include "core/xml.h"
#include "support/file_size_limit.h"
#include "support/test_instance.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrova::test {
namespace {

std::vector<std::string> Lines(const TRef<IStrings>& list) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetItem(i));
    return lines;
}

// Adds line by line, so empty and repeated lines stay and the order is the one given.
TRef<IStrings> ListOf(std::initializer_list<std::string> lines) {
    auto list = TStringsAdapter::Create();
    for (auto& line : lines) list->Add(line);
    return list;
}

TEST(StringListTest, NamesValuesAndSetValue) {
    auto list = ListOf({"Genre=Pop", "plain", "Title=a=b"});
    EXPECT_EQ(list->GetValue("genre"), "Pop");
    // The first "=" separates name and value; later ones belong to the value.
    EXPECT_EQ(list->GetValue("Title"), "a=b");
    EXPECT_EQ(list->GetName(1), "");
    EXPECT_EQ(list->GetValueFromIndex(1), "");
    // A line without "=" has no name, so it is found by IndexOf as a whole line but not by
    // IndexOfName.
    EXPECT_EQ(list->IndexOfName("plain"), -1);
    EXPECT_EQ(list->IndexOf("PLAIN"), 1);
    // Setting an empty value removes the line of that name.
    list->AddValue("Genre", "");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"plain", "Title=a=b"}));
    // An existing name is replaced in place and takes the new spelling, while a new name goes to
    // the end. The call returns the list, so calls can be chained.
    list->AddValue("TITLE", "c")->AddValue("Year", "1999");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"plain", "TITLE=c", "Year=1999"}));
    EXPECT_THROW(list->GetItem(3), EListError);
    list->AddObject("data", 42);
    EXPECT_EQ(list->GetData(3), 42u);
    EXPECT_EQ(list->Clone()->GetData(3), 42u);
}

TEST(StringListTest, SortedListsKeepTheirOrder) {
    auto list = ListOf({"b=2", "C=3", "a=1"});
    list->SetSorted(true);
    EXPECT_TRUE(list->GetSorted());
    // The order ignores case and compares the whole line, so "B=0" goes before "b=2".
    list->Add("B=0");
    list->SetValue("a", "9");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a=9", "B=0", "b=2", "C=3"}));
    // A position chosen by the caller could break the order, so Insert raises on a sorted list.
    EXPECT_THROW(list->Insert(0, "x"), EListError);
    TStringListEx foreign;
    // A wrapper works on a list that belongs to someone else, and here the request to sort it has
    // no effect.
    auto wrapper = TStringsAdapter::CreateWrapper(&foreign, nullptr);
    wrapper->SetSorted(true);
    EXPECT_FALSE(wrapper->GetSorted());
}

TEST(StringListTest, TextAndCommaTextRoundTrip) {
    auto list = ListOf({"a b", "c", "say \"hi\", twice", ""});
    // The last line also gets a line end, so the empty fourth line shows as a second "\r\n".
    EXPECT_EQ(list->GetText(), "a b\r\nc\r\nsay \"hi\", twice\r\n\r\n");
    auto copy = TStringsAdapter::Create();
    copy->SetCommaText(list->GetCommaText());
    EXPECT_EQ(Lines(copy), Lines(list));
    EXPECT_EQ(ListOf({"a b", "c"})->GetCommaText(), "\"a b\",c");
    // Outside quotes a space separates like a comma, a doubled quote stands for one, the space
    // after the closing quote is skipped, and two commas in a row give an empty item.
    copy->SetCommaText("x y, \"z\"\"\" ,,w");
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{"x", "y", "z\"", "", "w"}));
    // One empty line must not turn into an empty list on the way through comma text.
    auto single = ListOf({""});
    copy->SetCommaText(single->GetCommaText());
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{""}));
    // Both kinds of line end are accepted, and the one after "three" adds no empty line.
    copy->SetText("one\r\ntwo\nthree\r\n");
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(StringListTest, OneOperationFiresTheChangeEventOnce) {
    TStringListEx list;
    int changes = 0, begins = 0, ends = 0;
    list.OnChange = [&](TStringListEx&) { ++changes; };
    list.OnBeginUpdate = [&](TStringListEx&) { ++begins; };
    list.OnEndUpdate = [&](TStringListEx&) { ++ends; };
    auto adapter = TStringsAdapter::CreateWrapper(&list, nullptr);
    // Three lines are added but the events fire once, because the whole assignment runs inside one
    // update.
    adapter->Assign(ListOf({"a", "b", "c"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    adapter->SetCommaText("x,y");
    EXPECT_EQ(changes, 2);
    adapter->GetText(); // reading fires nothing
    EXPECT_EQ(changes, 2);
    adapter->Assign(adapter); // assigning itself keeps the lines
    EXPECT_EQ(list.Count(), 2);
}

TEST(StringListTest, ValueTreeForms) {
    auto object = CreatePersistentObject();
    object->SetString("A", "1")->SetString("B", "");
    auto list = TStringsAdapter::Create();
    list->Load(object);
    // B is dropped: loading an object sets values by name, and an empty value leaves no line.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A=1"}));

    auto lines = ListOf({"A=1", "no separator", "B=", "=only value"});
    auto restored = TStringsAdapter::Create();
    // Save keeps whole lines, not pairs, so lines without a name or without a separator survive.
    restored->Load(lines->Save());
    EXPECT_EQ(Lines(restored), Lines(lines));

    auto map = ListOf({"A=1", "a=2"})->SaveMap();
    // Names that differ in case are one entry, which keeps the first spelling, A, and the last
    // value, 2.
    ASSERT_EQ(map->GetCount(), 1);
    EXPECT_EQ(map->GetName(0), "A");
    EXPECT_EQ(map->FindString("a", ""), "2");
    // Replaces the four lines loaded before instead of adding to them.
    restored->LoadMap(map);
    EXPECT_EQ(Lines(restored), (std::vector<std::string>{"A=2"}));
    // A value of another kind, such as a number, leaves the list empty and does not raise.
    restored->Load(CreatePersistentInteger(5));
    EXPECT_EQ(restored->GetCount(), 0);
}

TEST(StringListTest, XmlMapForms) {
    auto document = XmlDocument::Create();
    // The line without a separator is left out, but "B=" is written with an empty value.
    XmlElement element = ListOf({"A=1", "no separator", "B="})->SaveMapAsXML(document, "Map");
    document->SetDocumentElement(element);
    EXPECT_EQ(XMLToUTF8Text(document, ofNone),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Map><Item><Name>A</Name><Value>1</Value></Item>"
              "<Item><Name>B</Name><Value></Value></Item></Map>");

    auto source = LoadXMLString(
        "<Attributes><Item><Name></Name><Value>x</Value></Item>"
        "<Item><Name>Genre</Name><Value>Pop</Value></Item><Item><Name>Genre</Name><Value>Rock</Value></Item>"
        "<Item><Name>Mood</Name><Value/></Item><Item><Name>Lost</Name></Item><Other/></Attributes>");
    auto map = TStringsAdapter::Create();
    map->Add("old");
    map->LoadMapFromXML(source->DocumentElement());
    // The map form clears the old line and holds one line per name, so the later Genre wins. Mood
    // goes because its value is empty, and the items without a name or a Value element are
    // skipped.
    EXPECT_EQ(Lines(map), (std::vector<std::string>{"Genre=Rock"}));

    TUserDataStringList attributes;
    attributes.LoadFromXML(source->DocumentElement());
    // This list keeps what the map form merges or drops: both Genre items and the empty Mood. The
    // nameless item and the one without a Value element are skipped here too.
    EXPECT_EQ(attributes.Text(), "Genre=Pop\r\nGenre=Rock\r\nMood=\r\n");
    auto saved = XmlDocument::Create();
    saved->SetDocumentElement(attributes.SaveAsXML(saved));
    EXPECT_EQ(saved->DocumentElement().NodeName(), "Attributes");
    EXPECT_EQ(saved->DocumentElement().ChildElements().size(), 3u);
}

TEST(StringListFileTest, ReadsEveryEncodingAndLineEnd) {
    TTempFolder folder;
    const std::vector<std::string> expected{"Café", "", "Zeile 3"};
    // Some literals are split because an escape takes in the digits after it: \xBF would swallow
    // the C of "Café", and \0 followed by 3 would be one octal escape. The UTF-16 text needs its
    // length because of the zero bytes: 2 for the mark and 26 for 13 characters.
    const std::pair<const char*, std::string> files[] = {
        {"bom-crlf.txt", "\xEF\xBB\xBF" "Café\r\n\r\nZeile 3\r\n"},
        {"utf8-lf.txt", "Café\n\nZeile 3"},
        {"cp1252-crlf.txt", "Caf\xE9\r\n\r\nZeile 3\r\n"},
        {"cp1252-lf.txt", "Caf\xE9\n\nZeile 3\n"},
        {"utf16.txt", std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\n\0\n\0Z\0e\0i\0l\0e\0 \0" "3\0", 28)},
    };
    for (auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteBytes(folder.File(name), bytes);
        auto list = TStringsAdapter::Create();
        list->LoadFromFile(folder.File(name));
        EXPECT_EQ(Lines(list), expected);
    }
    auto list = ListOf({"Grüße", "b"});
    list->SaveToFile(folder.File("out.txt"));
    // Saving writes UTF-8 without a byte-order mark and ends lines with "\r\n".
    EXPECT_EQ(ReadBytes(folder.File("out.txt")), "Grüße\r\nb\r\n");
    EXPECT_THROW(list->LoadFromFile(folder.File("missing.txt")), EInOutError);
    EXPECT_EQ(list->GetCount(), 2); // a failed load leaves the lines
}

// A UTF-8 byte-order mark is believed only when the text after it is UTF-8; otherwise the text
// reads as any other that is not, and what was read is what a save writes and a load reads again.
TEST(StringListFileTest, AByteOrderMarkBeforeTextThatIsNoUTF8IsNotBelieved) {
    struct TCase {
        const char* name;
        std::string bytes;
        std::string decoded;
    };
    // One byte that is not UTF-8 makes the whole text read as CP1252. In the mixed case the valid
    // pair C3 A9 therefore becomes two characters, C3 83 and C2 A9, while the single E9 becomes C3
    // A9. The mark itself appears in none of the results.
    const std::vector<TCase> cases = {
        {"UTF-8 after the mark", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\n", "Caf\xC3\xA9\r\n"},
        {"CP1252 after the mark", "\xEF\xBB\xBF" "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"UTF-8 and CP1252 after the mark",
         "\xEF\xBB\xBF[General]\r\nName=Caf\xC3\xA9\r\nOther=\xE9t\xE9\r\n",
         "[General]\r\nName=Caf\xC3\x83\xC2\xA9\r\nOther=\xC3\xA9t\xC3\xA9\r\n"},
        {"only the mark", "\xEF\xBB\xBF", ""},
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextBytes(c.bytes), c.decoded);
        WriteBytes(folder.File("marked.txt"), c.bytes);
        auto list = TStringsAdapter::Create();
        list->LoadFromFile(folder.File("marked.txt"));
        list->SaveToFile(folder.File("saved.txt"));
        auto again = TStringsAdapter::Create();
        again->LoadFromFile(folder.File("saved.txt"));
        EXPECT_EQ(Lines(again), Lines(list));
        // Compared with GetText and not with c.decoded, because a save adds a line end that the
        // source may lack, as in the second case.
        EXPECT_EQ(DecodeTextBytes(ReadBytes(folder.File("saved.txt"))), list->GetText());
    }
}

// A save that cannot be finished (the disk is full) raises and leaves the file saved before.
TEST(StringListFileTest, AFailedSaveKeepsTheFileSavedBefore) {
    TTempFolder folder;
    const std::string fileName = folder.File("kept.txt");
    ListOf({"first", "second"})->SaveToFile(fileName);
    const std::string saved = ReadBytes(fileName);
    auto longer = TStringsAdapter::Create();
    for (int i = 0; i < 2000; ++i)
        longer->Add("a longer line than the disk has room for " + std::to_string(i));
    {
        // The saved file has 15 bytes, so the limit is 115, while the new text needs over 82000.
        // The block confines the limit to this one save.
        TFileSizeLimit fullDisk(saved.size() + 100);
        ASSERT_TRUE(fullDisk.Set());
        EXPECT_THROW(longer->SaveToFile(fileName), EInOutError);
    }
    EXPECT_EQ(ReadBytes(fileName), saved);
    // Counts the entries of the folder: the kept file must be the one thing in it, with nothing
    // left over from the failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator{}), 1)
        << "the temporary file stayed";
}

TEST(StringListTest, UpdateObjectsHandOutTheAdapterAsScratchData) {
    auto instance = NewTestInstance();
    auto object = New<TUpdateObject>(TInstanceRef(instance.get()));
    TRef<IStrings> temp = object->GetTempData();
    temp->Add("x=1");
    // A second call sees the line added through the first, so both calls hand out the same list.
    EXPECT_EQ(object->GetTempData()->GetValue("x"), "1");
    EXPECT_TRUE(SupportsIntf<IPersistent>(temp));
}

TEST(StringListTest, ConcurrentChangesThroughOneAdapter) {
    auto list = TStringsAdapter::Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The names differ across threads and rounds, from k0_0 to k3_199, so 4 times 200
                // lines must remain. Looking up a name and adding its line must be one locked
                // step, or lines get lost.
                list->AddValue(Format("k%d_%d", t, i), "v");
                // Reads the whole list while the other threads change it, so that reading is
                // tested against writing as well.
                list->GetCommaText();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(list->GetCount(), 800);
}

} // namespace
} // namespace kestrova::test
