/*
 * Checks how a factory turns XML text, value trees and files into playlist items, with small item
 * classes that record what they were loaded from. The fixture registers a "File" and a "Break"
 * class, lends the factory to a test instance and swaps the bug report writer for a counter. The
 * tests then feed the factory a source and look at the created object, the exception text or the
 * counter. The failure switch and the writer outlive a single test, so the teardown resets both
 * before it waits for the instance to be released.
 */
#include "core/bug_report.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/factory.h"
#include "core/persistent_storage.h"
#include "core/placeholder_action_list.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist.h"
#include "playlist/playlist_item.h"
#include "support/test_instance.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// Item classes as the playlist library registers them: "File" and "Break".
class TTestItem : public TPlaylistItem {
    KESTROVA_CLASS(TTestItem)
public:
    using TPlaylistItem::TPlaylistItem;
    // Static because the factory creates the items itself, so a test has no object to set this on
    // before loading starts. Both derived classes share it, and it stays set until TearDown clears
    // it.
    static inline bool failLoad = false;
    std::string loadedFrom;
    std::string title;

protected:
    void DoLoadFromXML(const XmlNode& iXML) override {
        if (failLoad)
            throw Exception("bad item");
        // Keeps the element name that reached the item, so a test can see that "<OggFile>" is
        // loaded under its old name although the class is "File".
        loadedFrom = iXML.NodeName();
        if (XmlElement child = iXML.FirstChild("Title"))
            title = child.Text();
    }
    void DoLoad(const TRef<IPersistentObject>& iSource) override {
        if (failLoad)
            throw Exception("bad item");
        // No XML element name can contain a space, so this marker cannot be confused with a load
        // from XML.
        loadedFrom = "value tree";
        title = iSource->FindString("Title", "");
    }
};
KESTROVA_CLASS_IMPL(TTestItem)

class TTestFileItem : public TTestItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TTestFileItem)
public:
    using TTestItem::TTestItem;
    static std::string GetClassID() { return "File"; }
    // The interface needs bodies for these methods, but the tests look only at the item's type and
    // its two recorded fields, so empty answers are enough.
    std::string GetFilename() override { return {}; }
    std::string GetFileTagData(const std::string&) override { return {}; }
    void SetFilename(const std::string&) override {}
    TRef<IStream> GetFileData() override { return {}; }
    void SetFileData(const TRef<IStream>&) override {}
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return {}; }
    TRef<IStream> CreateFileStream() override { return {}; }
};
KESTROVA_CLASS_IMPL(TTestFileItem)

class TTestBreakItem : public TTestItem, public virtual IBreakPlaylistItem {
    KESTROVA_CLASS(TTestBreakItem)
public:
    using TTestItem::TTestItem;
    static std::string GetClassID() { return "Break"; }
};
KESTROVA_CLASS_IMPL(TTestBreakItem)

class FactoryItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        // The instance gets a plain pointer while the fixture keeps ownership, so TearDown has to
        // take the pointer back before the factory is destroyed.
        instance->SetFactory(factory.get());
        factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TTestFileItem::Class()), 0);
        factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TTestBreakItem::Class()), 0);
        // The writer only counts and returns a made-up path. That path must match the log message
        // expected in the debug report test.
        SetBugReportWriter([this] {
            ++reports;
            return std::string("/tmp/report.txt");
        });
    }
    void TearDown() override {
        // The writer captures the fixture, so it must be gone before the fixture is destroyed.
        SetBugReportWriter({});
        TTestItem::failLoad = false;
        instance->SetFactory(nullptr);
        // Items refer to the instance, so a test that still holds one at this point fails here.
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TRef<TTestItem> FromXML(const std::string& xml) {
        return Supports<TTestItem>(factory->CreatePlaylistItemFromXMLString(xml));
    }
    // Returns the message of a raised Exception, or the marker "no error" when an item was
    // created, so both outcomes can be compared as text.
    std::string ErrorOf(const std::string& xml) {
        try {
            factory->CreatePlaylistItemFromXMLString(xml);
        } catch (const Exception& e) {
            return e.what();
        }
        return "no error";
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    // Declared after the instance because members are destroyed in reverse order: the factory,
    // built on the instance, goes first.
    std::unique_ptr<TFactory> factory;
    int reports = 0;
};

TEST_F(FactoryItemsTest, TheClassComesFromTheAttributeOrTheElementName) {
    auto item = FromXML("<PlaylistItem Class=\"File\"><Title>Song</Title></PlaylistItem>");
    ASSERT_TRUE(Supports<TTestFileItem>(item));
    EXPECT_EQ(item->loadedFrom, "PlaylistItem");
    EXPECT_EQ(item->title, "Song");
    // The loop variable is a std::string so that "<" + legacy joins texts; two plain character
    // pointers could not be added.
    for (const std::string legacy : {"MP3File", "MP2File", "OggFile", "WAVFile", "FLACFile"}) {
        item = FromXML("<" + legacy + "><Title>t</Title></" + legacy + ">");
        EXPECT_TRUE(Supports<TTestFileItem>(item)) << legacy;
        EXPECT_EQ(item->loadedFrom, legacy);
    }
    EXPECT_TRUE(Supports<TTestBreakItem>(FromXML("<Break/>")));
}

TEST_F(FactoryItemsTest, AnUnknownClassIsAnError) {
    EXPECT_EQ(ErrorOf("<PlaylistItem Class=\"file\"/>"), "Invalid PlaylistItem Class: file");
    // Without a Class attribute the generic element name does not serve as an ID, so the message
    // ends with an empty one.
    EXPECT_EQ(ErrorOf("<PlaylistItem/>"), "Invalid PlaylistItem Class: ");
    EXPECT_EQ(ErrorOf("<PlaylistItem Class=\"MP3File\"/>"), "no error")
        << "legacy IDs map in the attribute too";
    EXPECT_EQ(ErrorOf("<Nope/>"), "Invalid PlaylistItem Class: Nope");
    EXPECT_EQ(reports, 0);
    EXPECT_THROW(factory->CreatePlaylistItemFromXMLString("<PlaylistItem"), EMessage);
}

TEST_F(FactoryItemsTest, ALoadFailurePassesOnAfterTheDebugReport) {
    TTestItem::failLoad = true;
    EXPECT_EQ(ErrorOf("<Break/>"), "bad item");
    EXPECT_EQ(reports, 0) << "reports only in debug mode";

    instance->SetOptions({goDebugMode});
    EXPECT_EQ(ErrorOf("<Break/>"), "bad item");
    EXPECT_EQ(reports, 1);
    // The second creation path, from a value tree, must report as well, which brings the counter
    // from 1 to 2 and leaves two log entries.
    auto value = CreatePersistentObject();
    value->SetString("Class", "File");
    EXPECT_THROW(factory->CreatePlaylistItemFromPersistentObject(value), Exception);
    EXPECT_EQ(reports, 2);
    auto log = instance->Logger().Entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, "Bug report saved as /tmp/report.txt");
}

TEST_F(FactoryItemsTest, ItemsFromValueTrees) {
    auto value = CreatePersistentObject();
    value->SetString("Class", "Nope");
    // Unlike the XML path, which raises, an unknown or absent class in a value tree gives an empty
    // reference.
    EXPECT_FALSE(factory->CreatePlaylistItemFromPersistentObject(value));
    EXPECT_FALSE(factory->CreatePlaylistItemFromPersistentObject(CreatePersistentObject()));

    value->SetString("Class", "File");
    value->SetString("Title", "From the tree");
    auto item = Supports<TTestFileItem>(factory->CreatePlaylistItemFromPersistentObject(value));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->loadedFrom, "value tree");
    EXPECT_EQ(item->title, "From the tree");
}

TEST_F(FactoryItemsTest, LibrariesFillTheCreatorSlots) {
    std::string importedName;
    TFileImportTasks importedTasks;
    TTextItemDescription described;
    // The creators capture this test's local variables by reference, so they may be called only
    // while the test body runs.
    factory->InstallCreators([&](TStandardCreators& creators) {
        creators.CreatePlaylist = [](const TInstanceRef& i) {
            return TRef<IPlaylist>(New<TPlaylist>(i));
        };
        creators.CreateFilePlaylistItem = [&](const TInstanceRef& i, IFactory& f,
                                              const std::string& name, TFileImportTasks tasks) {
            EXPECT_EQ(&f, static_cast<IFactory*>(factory.get()));
            importedName = name;
            importedTasks = tasks;
            return TRef<IFilePlaylistItem>(New<TTestFileItem>(i));
        };
        creators.CreateTextFilePlaylistItem = [&](const TInstanceRef& i,
                                                  const TTextItemDescription& d) {
            described = d;
            return TRef<IPlaylistItem>(New<TTestItem>(i));
        };
    });

    factory->RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
    WriteBytes(
        folder.File("list.kvp"),
        "<Playlist><PlaylistItem Class=\"File\"/><PlaylistItem Class=\"Break\"/></Playlist>");
    TRef<IPlaylist> playlist = factory->CreatePlaylistFromFile(folder.File("list.kvp"));
    EXPECT_EQ(playlist->GetCount(), 2);

    auto fileItem = factory->CreatePlaylistItemFromFile("/music/a.mp3", {fitKMD, fitTags});
    EXPECT_TRUE(Supports<TTestFileItem>(fileItem));
    EXPECT_EQ(importedName, "/music/a.mp3");
    EXPECT_EQ(importedTasks, (TFileImportTasks{fitKMD, fitTags}));

    WriteBytes(folder.File("notes.TXT"), "#TITLE News\r\nRead slowly\r\n");
    // Cleared because the previous call left "/music/a.mp3" here; if it is still empty afterwards,
    // the audio creator was not used.
    importedName.clear();
    EXPECT_TRUE(factory->CreatePlaylistItemFromFile(folder.File("notes.TXT"), {fitKMD}));
    EXPECT_EQ(importedName, "") << "text files are not imported as audio";
    EXPECT_EQ(described.Title, "News");
    EXPECT_EQ(described.Comment, "Read slowly\r\n");

    // A "Break" class is registered, but that does not fill the creator slot: the two mechanisms
    // are separate.
    EXPECT_THROW(factory->CreateBreakPlaylistItem(), Exception)
        << "slots nobody filled still raise";
}

TEST_F(FactoryItemsTest, ActionListsArePlaceholdersUntilThePlayoutInstallsItsOwn) {
    TRef<IActionList> list = factory->CreateActionList();
    EXPECT_TRUE(Supports<TPlaceholderActionList>(list));
    EXPECT_EQ(list->GetXMLNodeName(), "ActionList");
    EXPECT_EQ(list->GetItemGUID(), IAction::IID);
}

} // namespace
} // namespace kestrova::test
