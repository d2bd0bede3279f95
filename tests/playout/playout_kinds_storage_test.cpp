// The stream, playlist, automation, action-list and database kinds as the program knows them:
// registered by the core module from its table, stored in ".kva" files and value trees, and
// read back from stored lists, older elements included.
#include "action_fixture.h"
#include "core/interface_cast.h"
#include "core/persistent_storage.h"
#include "playout/action_list_actions.h"
#include "playout/automation_actions.h"
#include "playout/database_actions.h"
#include "playout/playlist_actions.h"
#include "playout/url_actions.h"

#include <fstream>
#include <sstream>

namespace kestrova::test {
namespace {

// Checks the registered action kinds from two sides: what the factory says about them, and what
// survives when they are stored. Actions are made by class ID through the factory, so the
// registered creators are under test along with the classes. Stored forms go three ways: a whole
// list through a file, single elements through XML, and single actions through a value tree.
// Results are read back through the action interfaces and also compared as written XML, which
// catches a field that loads correctly but is saved differently.
std::string PlayoutKindsDataFile(const std::string& name) {
    return std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
}

class PlayoutKindsStorageTest : public RegisteredActionsFixture {
protected:
    TRef<IAction> Make(const std::string& classID) { return MakeKind(classID); }
    // Returns the action's XML from just after the declaration, so that expected texts can start
    // at the Action element. The cut falls two characters past the first "?>", so the text must
    // carry a declaration.
    static std::string Body(const TRef<IAction>& action) {
        const std::string xml = action->GetXMLUTF8(ofNone);
        return xml.substr(xml.find("?>") + 2);
    }
};

TEST_F(PlayoutKindsStorageTest, TheCoreModuleRegistersTheKindsInItsTableOrderWithTheirTexts) {
    struct TCase {
        std::string classID, description, category;
    };
    // The order of the rows is part of the expectation, so a new row belongs where the module's
    // table has that kind. The category column also decides which interfaces the kind must support
    // further down.
    const std::vector<TCase> cases = {
        {"ActionContainer", "Work an action list", ""},
        {"EmergencyActionContainer", "Emergency actions", ""},
        {"DummyAction", "No action", ""},
        {"PlayStream", "Play stream", "Stream"},
        {"InsertStream", "Insert stream", "Stream"},
        {"LoadPlaylist", "Load playlist", "Playlist"},
        {"LoadAndPlayPlaylist", "Load and play playlist", "Playlist"},
        {"InsertPlaylist", "Insert playlist", "Playlist"},
        {"InsertAndPlayPlaylist", "Insert and play playlist", "Playlist"},
        {"AppendPlaylist", "Append playlist", "Playlist"},
        {"AutomationOn", "Enable automation", "Automation"},
        {"AutomationOff", "Disable automation", "Automation"},
        {"AutomationPlay", "Start automation playback", "Automation"},
        {"AutomationNext", "Fade to next item", "Automation"},
        {"AutomationStop", "Stop automation playback", "Automation"},
        {"DatabaseLoadPlaylist", "Load database playlist", "Database"},
        {"DatabaseLoadAndPlayPlaylist", "Load and play database playlist", "Database"},
        {"DatabaseInsertPlaylist", "Insert database playlist", "Database"},
        {"DatabaseInsertAndPlayPlaylist", "Insert and play database playlist", "Database"},
        {"DatabaseAppendPlaylist", "Append database playlist", "Database"},
    };
    std::vector<std::string> expected;
    for (const TCase& c : cases)
        expected.push_back(c.classID);
    // Keeps only the factory's kinds that the table names, in the factory's order. Kinds
    // registered from elsewhere therefore do not disturb the comparison, while a missing, repeated
    // or displaced kind still fails it.
    std::vector<std::string> ours;
    for (const TRef<IFactoryClass>& kind : factory->GetClasses(IAction::IID))
        if (std::find(expected.begin(), expected.end(), kind->GetClassID()) != expected.end())
            ours.push_back(kind->GetClassID());
    EXPECT_EQ(ours, expected) << "the order of the core module's table";

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.classID);
        TRef<IAction> action = Make(c.classID);
        // Stops the test here, because the following lines dereference the action.
        ASSERT_TRUE(action);
        const auto& kind = dynamic_cast<TInstanceObject&>(*action).GetClass();
        EXPECT_EQ(kind.GetClassDescription(), c.description);
        EXPECT_EQ(kind.GetClassCategory(), c.category);
        EXPECT_EQ(kind.GetClassTypeDescription(), "Action");
        // Each line compares two truth values, so an interface too many fails just as one too few
        // does. AutomationPlay, for example, matches none of the six conditions and must support
        // none of these interfaces, while EmergencyActionContainer must support both the
        // action-list and the emergency one.
        EXPECT_EQ(SupportsIntf<IStreamAction>(action), c.category == "Stream");
        EXPECT_EQ(SupportsIntf<IFileAction>(action), c.category == "Playlist");
        EXPECT_EQ(SupportsIntf<IDatabasePlaylistAction>(action), c.category == "Database");
        EXPECT_EQ(SupportsIntf<IActionListAction>(action), c.classID.ends_with("Container"));
        EXPECT_EQ(SupportsIntf<IEmergencyAction>(action), c.classID == "EmergencyActionContainer");
        EXPECT_EQ(SupportsIntf<IDummyAction>(action), c.classID == "DummyAction");
    }
    // An option has two texts: a caption for people and a short name, the one that the stored
    // elements and value trees below use.
    EXPECT_EQ(PlaylistActionOptionCaption(paoFixedTimeDummy), "Use an extra Dummy element for fixed time");
    EXPECT_EQ(PlaylistActionOptionToStr(paoErrorIfEmpty), "ErrorIfEmpty");
}

TEST_F(PlayoutKindsStorageTest, AStoredListOfEveryKindLoadsAndSavesBackEqual) {
    const std::string stored = PlayoutKindsDataFile("every_playout_kind.kva");
    TRef<IActionList> list = factory->CreateActionList();
    list->LoadFromFile(stored);
    // Counts the top level only: the two items inside the container at index 0 belong to its own
    // list.
    ASSERT_EQ(list->GetCount(), 19);
    auto container = Supports<IActionListAction>(list->GetItem(0));
    ASSERT_TRUE(container);
    ASSERT_EQ(container->GetActionList()->GetCount(), 2);
    auto stream = Supports<IStreamAction>(container->GetActionList()->GetItem(0));
    ASSERT_TRUE(stream);
    // The ampersand has to be escaped in the file and come back as a plain character.
    EXPECT_EQ(stream->GetItemTitle(), "News & weather");
    EXPECT_DOUBLE_EQ(stream->GetDuration(), 300);
    auto database = Supports<IDatabasePlaylistAction>(list->GetItem(15));
    ASSERT_TRUE(database);
    EXPECT_EQ(database->GetSubPlaylist(), 2);
    EXPECT_EQ(database->GetPlaylistOptions(), (TPlaylistActionOptions{paoNextPlaylist, paoErrorIfEmpty}));

    // Saves under a new name in the test's folder, so the stored data file stays untouched for the
    // comparison.
    const std::string saved = folder.File("saved.kva");
    list->SaveToFile(saved);
    std::ifstream original(stored), written(saved);
    std::stringstream originalText, writtenText;
    originalText << original.rdbuf();
    writtenText << written.rdbuf();
    // Compares the whole text, so element order, indentation and number formats count as well as
    // the values.
    EXPECT_EQ(writtenText.str(), originalText.str());
    // Asked for only after the text comparison, which therefore runs whether or not the tool is
    // installed.
    KESTROVA_REQUIRE_TOOL("xmllint");
    TToolResult lint = RunTool("xmllint --noout " + ShellQuote(saved) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_EQ(list->Clone(true)->GetXMLUTF8(ofIndent, false), list->GetXMLUTF8(ofIndent, false));
}

TEST_F(PlayoutKindsStorageTest, DatabaseElementsLoadAsStoredAndOlderOnesAsTheirNewNames) {
    // One stored element, the three fields expected after loading it, and the text expected when
    // it is saved again.
    struct TCase {
        std::string name;
        std::string xml;
        std::string databaseID;
        int32_t subPlaylist;
        TPlaylistActionOptions options;
        std::string saved; // the body written back
    };
    // The elements carry no Class attribute, yet the saved text does: it comes from the action
    // that loads them. In the second row Category 2 becomes sub-playlist 2 and is written back as
    // SubPlaylist. In the last row the value "off", the unknown name, the foreign element and the
    // lower-case name each add nothing, so only SoftFixedTime from the second PlaylistOptions
    // element remains.
    const std::vector<TCase> cases = {
        {"defaults", "<Action/>", "", 0, {}, "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID></DatabaseID></Action>"},
        {"older Category", "<Action><DatabaseID>db</DatabaseID><Category>2</Category></Action>", "db", 2, {},
         "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID>db</DatabaseID><SubPlaylist>2</SubPlaylist></Action>"},
        {"sub-playlist no integer", "<Action><SubPlaylist>two</SubPlaylist></Action>", "", 0, {},
         "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID></DatabaseID></Action>"},
        {"sub-playlist 0 not written", "<Action><SubPlaylist>0</SubPlaylist></Action>", "", 0, {},
         "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID></DatabaseID></Action>"},
        {"options in enumeration order",
         "<Action><PlaylistOptions><PlaylistOption Name=\"ErrorIfEmpty\" Value=\"on\"/>"
         "<PlaylistOption Name=\"NextPlaylist\" Value=\"on\"/></PlaylistOptions></Action>",
         "", 0, {paoNextPlaylist, paoErrorIfEmpty},
         "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID></DatabaseID><PlaylistOptions>"
         "<PlaylistOption Name=\"NextPlaylist\" Value=\"on\"/><PlaylistOption Name=\"ErrorIfEmpty\" Value=\"on\"/>"
         "</PlaylistOptions></Action>"},
        {"other values and names ignored",
         "<Action><PlaylistOptions><PlaylistOption Name=\"FixedTime\" Value=\"off\"/>"
         "<PlaylistOption Name=\"Sometimes\" Value=\"on\"/><Other Name=\"FixedTime\" Value=\"on\"/>"
         "<PlaylistOption Name=\"fixedtime\" Value=\"on\"/></PlaylistOptions>"
         "<PlaylistOptions><PlaylistOption Name=\"SoftFixedTime\" Value=\"on\"/></PlaylistOptions></Action>",
         "", 0, {paoSoftFixedTime},
         "<Action Class=\"DatabaseInsertPlaylist\"><DatabaseID></DatabaseID><PlaylistOptions>"
         "<PlaylistOption Name=\"SoftFixedTime\" Value=\"on\"/></PlaylistOptions></Action>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded over an action whose fields are all set: the load resets them first.
        auto action = Supports<IDatabasePlaylistAction>(Make("DatabaseInsertPlaylist"));
        // None of these three values is expected by any row, so a field left over from before the
        // load shows up as a failure.
        action->SetDatabaseID("before");
        action->SetSubPlaylist(7);
        action->SetPlaylistOptions({paoFixedTime});
        action->LoadFromXML(LoadXMLString(c.xml)->DocumentElement());
        EXPECT_EQ(action->GetDatabaseID(), c.databaseID);
        EXPECT_EQ(action->GetSubPlaylist(), c.subPlaylist);
        EXPECT_EQ(action->GetPlaylistOptions(), c.options);
        EXPECT_EQ(Body(action), c.saved);
    }
}

TEST_F(PlayoutKindsStorageTest, TheValueTreeCarriesTheOptionsOnlyWhenThereAreAny) {
    auto action = Supports<IDatabasePlaylistAction>(Make("DatabaseAppendPlaylist"));
    action->SetDatabaseID("db1");
    action->SetSubPlaylist(3);
    TRef<IPersistentObject> tree = action->Save();
    // The fallbacks "?" and -1 differ from the stored values, so a missing entry cannot pass for a
    // stored one.
    EXPECT_EQ(tree->FindString("DatabaseID", "?"), "db1");
    EXPECT_EQ(tree->FindInteger("SubPlaylist", -1), 3);
    TRef<IPersistentArray> array;
    EXPECT_FALSE(tree->FindArray("PlaylistOptions", array));

    // Given in reverse, to show that the array follows the enumeration and not the order of
    // setting.
    action->SetPlaylistOptions({paoFixedTimeDummy, paoFixedTime});
    tree = action->Save();
    ASSERT_TRUE(tree->FindArray("PlaylistOptions", array));
    ASSERT_EQ(array->GetCount(), 2);
    EXPECT_EQ(array->GetItem(0)->AsString()->GetValue(), "FixedTime");
    EXPECT_EQ(array->GetItem(1)->AsString()->GetValue(), "FixedTimeDummy");

    // Neither an unknown name nor an entry that is not a string may add an option or make the load
    // fail.
    array->AddString("NoSuchOption");
    array->AddInteger(1);
    auto loaded = Supports<IDatabasePlaylistAction>(Make("DatabaseAppendPlaylist"));
    // This option is not in the tree, so it must be gone after the load: the options are replaced,
    // not merged.
    loaded->SetPlaylistOptions({paoErrorIfEmpty});
    loaded->Load(tree);
    EXPECT_EQ(loaded->GetPlaylistOptions(), (TPlaylistActionOptions{paoFixedTime, paoFixedTimeDummy}));
    EXPECT_EQ(loaded->GetDatabaseID(), "db1");
    EXPECT_EQ(loaded->GetSubPlaylist(), 3);
    // Loading an empty tree comes last because the action now holds two options, which the missing
    // array has to clear.
    loaded->Load(CreatePersistentObject());
    EXPECT_TRUE(loaded->GetPlaylistOptions().Empty()) << "no array: no options";
}

TEST_F(PlayoutKindsStorageTest, StreamActionsTravelInTheValueTree) {
    auto action = Supports<IStreamAction>(Make("PlayStream"));
    action->SetURL("http://127.0.0.1/a");
    action->SetItemTitle("A");
    action->SetDuration(12.5);
    TRef<IPersistentObject> tree = action->Save();
    auto loaded = Supports<IStreamAction>(Make("PlayStream"));
    loaded->Load(tree);
    // Equality alone would also hold if both actions dropped the same field, so the next check
    // pins the full text, with the duration 12.5 written to three decimals as 12.500.
    EXPECT_EQ(Body(loaded), Body(action));
    EXPECT_EQ(Body(loaded), "<Action Class=\"PlayStream\"><URL>http://127.0.0.1/a</URL><ItemTitle>A</ItemTitle>"
                            "<Duration>12.500</Duration></Action>");
}

} // namespace
} // namespace kestrova::test
