// The items that play nothing: break, command and dummy, made directly and through the factory.

#include "core/locale_guard.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/playlist_item_creators.h"
#include "playlist_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Stored items are read back as parsed documents, so most checks compare element texts and not the
// exact layout of the XML.
class ControlItemsTest : public TPlaylistFixture {
protected:
    void SetUp() override {
        TPlaylistFixture::SetUp();
        // The factory is given the creators here; the tests that make items through it, directly
        // or from a text file, rely on this step.
        factory->InstallCreators(InstallPlaylistItemCreators);
    }
    TRef<TCommandPlaylistItem> NewCommand() { return New<TCommandPlaylistItem>(Inst()); }
    // The item's element as a document of its own.
    static TRef<XmlDocument> DocumentOf(IPlaylistItem& item) {
        return LoadXMLString(item.GetFilteredXML({}));
    }
    // Looks at the direct children of the root only, in document order. A missing element gives an
    // empty vector and an element without text gives one empty string, so the tests can tell the
    // two apart.
    static std::vector<std::string> TextsOf(const TRef<XmlDocument>& document,
                                            const std::string& name) {
        std::vector<std::string> texts;
        for (const XmlElement& child : document->DocumentElement().ChildElements())
            if (child.NodeName() == name)
                texts.push_back(child.Text());
        return texts;
    }
};

TEST_F(ControlItemsTest, NewBreakItem) {
    auto item = New<TBreakPlaylistItem>(Inst());
    EXPECT_EQ(item->GetTitle(), "BREAK");
    EXPECT_EQ(item->GetItemType(), pitBreak);
    EXPECT_EQ(item->GetSummary(), "Automation Break Point (BREAK)");
    EXPECT_FALSE(item->IsPlayable());
    EXPECT_FALSE(item->IsCueable());
    EXPECT_EQ(item->GetObjectClassID(), "Break");
    EXPECT_EQ(item->GetTiming(), timNormal);
}

TEST_F(ControlItemsTest, NewCommandItemIsExcludedAndStoresAnEmptyCommand) {
    auto item = NewCommand();
    EXPECT_EQ(item->GetTitle(), "COMMAND");
    EXPECT_EQ(item->GetItemType(), pitCommand);
    EXPECT_EQ(item->GetTiming(), timExcluded);
    EXPECT_TRUE(item->GetCapabilities().Empty());
    EXPECT_EQ(item->GetObjectClassID(), "Command");
    auto document = DocumentOf(*item);
    // Both elements are written for an untouched item, so a reader finds the command element even
    // when its text is empty.
    EXPECT_EQ(TextsOf(document, "Timing"), std::vector<std::string>{"Excluded"});
    EXPECT_EQ(TextsOf(document, "Command"), std::vector<std::string>{""});
    // Also with every part filtered out, the command stays.
    auto filtered = LoadXMLString(item->GetFilteredXML(AllEnumValues<TPlaylistItemData>()));
    EXPECT_EQ(TextsOf(filtered, "Command"), std::vector<std::string>{""});
    EXPECT_TRUE(TextsOf(filtered, "Timing").empty());
}

TEST_F(ControlItemsTest, CommandItemLoadsFromXML) {
    struct Case {
        const char* what;
        const char* xml;
        TTiming timing;
        const char* command;
    } cases[] = {
        {"no timing",
         R"(<PlaylistItem Class="Command"><Command>PLAYER 1 START</Command>)"
         R"(</PlaylistItem>)",
         timExcluded, "PLAYER 1 START"},
        {"two commands",
         R"(<PlaylistItem Class="Command"><Command>first</Command>)"
         R"(<Command>second</Command></PlaylistItem>)",
         timExcluded, "second"},
        {"normal timing",
         R"(<PlaylistItem Class="Command"><Timing>Normal</Timing>)"
         R"(</PlaylistItem>)",
         timNormal, "kept"},
    };
    for (const Case& c : cases) {
        auto item = NewCommand();
        // Each case starts with the text "kept", which survives when the document has no Command,
        // as in the third case. With two Command elements the later one wins, so "second" replaces
        // "first".
        item->SetCommand("kept");
        item->LoadFromXML(LoadXMLString(c.xml)->DocumentElement());
        EXPECT_EQ(item->GetTiming(), c.timing) << c.what;
        EXPECT_EQ(item->GetCommand(), c.command) << c.what;
    }
}

// Without "Timing" a command item reads as excluded, so normal timing must be written.
TEST_F(ControlItemsTest, CommandItemKeepsNormalTimingThroughXML) {
    auto item = NewCommand();
    item->SetTiming(timNormal);
    item->SetCommand("AUTOMATION ON");
    auto document = DocumentOf(*item);
    EXPECT_EQ(TextsOf(document, "Timing"), std::vector<std::string>{"Normal"});
    auto loaded = NewCommand();
    loaded->LoadFromXML(document->DocumentElement());
    EXPECT_EQ(loaded->GetTiming(), timNormal);
    EXPECT_EQ(loaded->GetCommand(), "AUTOMATION ON");
    EXPECT_EQ(loaded->GetFilteredXML({}), item->GetFilteredXML({}));
}

TEST_F(ControlItemsTest, CommandItemValueTree) {
    auto item = NewCommand();
    TRef<IPersistentObject> empty = item->Save();
    // FindValue proves that the key is there. If it were absent, the lookup below would return its
    // default "missing" and not the empty string.
    ASSERT_TRUE(empty->FindValue("Command"));
    EXPECT_EQ(empty->FindString("Command", "missing"), "");

    item->SetCommand("PLAYLIST 1 NEXT");
    auto loaded = NewCommand();
    loaded->SetCommand("old");
    loaded->Load(item->Save());
    EXPECT_EQ(loaded->GetCommand(), "PLAYLIST 1 NEXT");
    EXPECT_EQ(loaded->GetTiming(), timExcluded);
    // The empty command was saved under its own key, so loading it clears the text instead of
    // keeping the old one. This differs from the XML case above, where a document without Command
    // leaves the text alone.
    loaded->Load(empty);
    EXPECT_EQ(loaded->GetCommand(), "");
}

TEST_F(ControlItemsTest, CommandItemAssign) {
    auto source = NewCommand();
    source->SetCommand("PLAYER 2 STOP");
    source->SetComment("from the source");
    auto item = NewCommand();
    item->Assign(TRef<IPersistentListItem>(source.get()));
    EXPECT_EQ(item->GetCommand(), "PLAYER 2 STOP");
    EXPECT_EQ(item->GetComment(), "from the source");

    auto fromBreak = NewCommand();
    fromBreak->SetCommand("unchanged");
    // A break item can supply the base values but not the command, so Assign throws at the cast
    // after the title has already been taken over. The command would be copied after that point
    // and keeps its value.
    EXPECT_THROW(
        fromBreak->Assign(TRef<IPersistentListItem>(New<TBreakPlaylistItem>(Inst()).get())),
        EIntfCastError);
    EXPECT_EQ(fromBreak->GetTitle(), "BREAK") << "the base values come first";
    EXPECT_EQ(fromBreak->GetCommand(), "unchanged");
}

TEST_F(ControlItemsTest, SetCommandReportsDataChange) {
    auto item = NewCommand();
    // Observing starts after construction, so only the changes made below are collected. Setting
    // the same text again must send nothing; the second check can be empty only because FlagsOf
    // does not return earlier messages again.
    queue->Observe(item.get());
    item->SetCommand("PLAYER 1 START");
    EXPECT_EQ(FlagsOf(item.get(), "PLAYLISTITEM_CHANGE"), std::vector<uint32_t>{8});
    item->SetCommand("PLAYER 1 START");
    EXPECT_TRUE(FlagsOf(item.get(), "PLAYLISTITEM_CHANGE").empty());
}

TEST_F(ControlItemsTest, DummyItemEditsItsDurationButPlaysNothing) {
    auto item = New<TDummyPlaylistItem>(Inst());
    EXPECT_EQ(item->GetTitle(), "Dummy");
    EXPECT_EQ(item->GetItemType(), pitDummy);
    EXPECT_EQ(item->GetCapabilities(), TPlaylistItemCapabilities{picEditDuration});
    EXPECT_FALSE(item->IsPlayable());
    // Written out with try and catch to check the text as well as the type. ADD_FAILURE runs only
    // when GetFadeDuration returns without throwing.
    try {
        item->GetFadeDuration();
        ADD_FAILURE() << "a dummy item has no fade duration";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Item is not playable");
    }
}

// The dummy's title is a text of the program; "BREAK" is a fixed word.
TEST_F(ControlItemsTest, DummyTitleIsTranslatedBreakTitleIsNot) {
    {
        // The block limits how long the German catalogue is in use; after it, a new dummy has the
        // English title again. Each title is read from a freshly made item. For the break item the
        // summary changes with the catalogue while the word BREAK inside it stays.
        KESTROVA_USE_GERMAN_CATALOGUE(german);
        EXPECT_EQ(New<TDummyPlaylistItem>(Inst())->GetTitle(), "Platzhalter");
        auto breakItem = New<TBreakPlaylistItem>(Inst());
        EXPECT_EQ(breakItem->GetTitle(), "BREAK");
        EXPECT_EQ(breakItem->GetSummary(), "Automations-Haltepunkt (BREAK)");
    }
    EXPECT_EQ(New<TDummyPlaylistItem>(Inst())->GetTitle(), "Dummy");
}

TEST_F(ControlItemsTest, FactoryCreatesTheThreeKinds) {
    TRef<IPlaylistItem> breakItem(factory->CreateBreakPlaylistItem().get());
    TRef<IPlaylistItem> command(factory->CreateCommandPlaylistItem().get());
    TRef<IPlaylistItem> dummy(factory->CreateDummyPlaylistItem().get());
    EXPECT_EQ(breakItem->GetItemType(), pitBreak);
    EXPECT_EQ(command->GetItemType(), pitCommand);
    EXPECT_EQ(dummy->GetItemType(), pitDummy);
    // GetItemType alone would also pass for another class that reports the same type, so the
    // concrete classes are checked too.
    EXPECT_TRUE(dynamic_cast<TBreakPlaylistItem*>(breakItem.get()));
    EXPECT_TRUE(dynamic_cast<TCommandPlaylistItem*>(command.get()));
    EXPECT_TRUE(dynamic_cast<TDummyPlaylistItem*>(dummy.get()));
}

TEST_F(ControlItemsTest, TextFileBecomesADummyItem) {
    TTempFolder folder;
    for (const char* name : {"notes.txt", "notes.TXT"}) {
        // Lines beginning with # set fields: 1:30 becomes 60 + 30 = 90 seconds. The remaining line
        // is the comment, and its \n comes back as \r\n. The two names differ only in the case of
        // the extension, which must not matter.
        WriteBytes(folder.File(name), "#TITLE News\n#DURATION 1:30\nRead slowly\n");
        TRef<IPlaylistItem> item = factory->CreatePlaylistItemFromFile(folder.File(name), {});
        ASSERT_TRUE(dynamic_cast<TDummyPlaylistItem*>(item.get())) << name;
        EXPECT_EQ(item->GetTitle(), "News") << name;
        EXPECT_DOUBLE_EQ(item->GetDuration(), 90) << name;
        EXPECT_EQ(item->GetComment(), "Read slowly\r\n") << name;
        EXPECT_EQ(item->GetItemType(), pitDummy) << name;
    }
}

} // namespace
} // namespace kestrova::test
