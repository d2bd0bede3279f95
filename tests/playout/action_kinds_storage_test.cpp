// The text, command and file action kinds as the program knows them: registered by the core
// module from its table once the playout library has made them known, stored in ".kva" files and
// value trees, and read back by stored lists.
#include "action_fixture.h"
#include "core/interface_cast.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "playout/file_actions.h"
#include "playout/string_actions.h"

namespace kestrova::test {
namespace {

// The file base alone, for its own filter (the playlist kinds use it as it is).
class TFileFilterProbeAction : public TBaseFileAction {
    KESTROVA_CLASS(TFileFilterProbeAction)
public:
    using TBaseFileAction::TBaseFileAction;

protected:
    // The probe is only asked for its filter and never run, so there is nothing to do here.
    void DoExecute(int32_t, int32_t) override {}
};
KESTROVA_CLASS_IMPL(TFileFilterProbeAction)

class ActionKindsStorageTest : public RegisteredActionsFixture {
protected:
    // Makes the action through the factory's registered kinds, not by naming a C++ class, so the
    // tests see what a list loading a file would get. An unknown class ID has already been
    // reported as a failure by MakeKind.
    TRef<IStringAction> Make(const std::string& classID) {
        return Supports<IStringAction>(MakeKind(classID));
    }
    // The names of the child elements of each "Action" element of the file, in order.
    static std::vector<std::vector<std::string>> ElementsOfActions(const std::string& fileName) {
        std::vector<std::vector<std::string>> result;
        // The file is read as plain XML, without the action classes, so the rows show what was
        // really written. A row starts with the element name and its class, as in "Action
        // PlayFile", followed by the child names in document order.
        for (const XmlElement& action : LoadXMLFile(fileName)->DocumentElement().ChildElements()) {
            std::vector<std::string> names{action.NodeName() + " " + action.GetAttribute("Class")};
            for (const XmlElement& child : action.ChildElements())
                names.push_back(child.NodeName());
            result.push_back(names);
        }
        return result;
    }
};

TEST_F(ActionKindsStorageTest, TheCoreModuleRegistersTheKindsWithTheirNamesAndTexts) {
    // The extensions have to be set before a filter is asked for: ".mp3" and ".wav" become
    // "*.mp3;*.wav", which appears twice in the expected text, once inside the label and once as
    // the pattern.
    instance->SetSupportedFileExtensions([] {
        auto list = TStringsAdapter::Create();
        list->Add(".mp3")->Add(".wav");
        return list;
    }());
    const std::string audioFilter = "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*";
    struct TCase {
        std::string classID;
        std::string description;
        std::string category;
        std::string dataCaption;
        std::string filter; // empty: no file action
    };
    const TCase cases[] = {
        {"ComPortSend", "Send data to serial port", "Miscellaneous", "Data", ""},
        {"ExecuteCommand", "Execute command", "Miscellaneous", "Command:", ""},
        {"PlayFile", "Play file", "File", "Filename", audioFilter},
        {"InsertFile", "Insert file", "File", "Filename", audioFilter},
    };
    std::vector<std::string> registered;
    for (const TRef<IFactoryClass>& kind : factory->GetClasses(IAction::IID))
        registered.push_back(kind->GetClassID());
    // The fixture has registered the test kinds as well, so the list is narrowed to these four.
    // Their relative order is kept, and a kind registered twice would show up twice and fail the
    // comparison.
    std::vector<std::string> ours;
    for (const std::string& id : registered)
        if (id == "ComPortSend" || id == "ExecuteCommand" || id == "PlayFile" || id == "InsertFile")
            ours.push_back(id);
    EXPECT_EQ(ours,
              (std::vector<std::string>{"ComPortSend", "ExecuteCommand", "PlayFile", "InsertFile"}))
        << "the order of the core module's table";

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.classID);
        TRef<IStringAction> action = Make(c.classID);
        ASSERT_TRUE(action);
        // The description and category belong to the class object, which is reached through
        // TInstanceObject. The cast is to a reference, so an action of another base throws instead
        // of giving null.
        const auto& kind = dynamic_cast<TInstanceObject&>(*action).GetClass();
        EXPECT_EQ(kind.GetClassDescription(), c.description);
        EXPECT_EQ(kind.GetClassCategory(), c.category);
        EXPECT_EQ(kind.GetClassTypeDescription(), "Action");
        EXPECT_EQ(action->GetDataCaption(), c.dataCaption);
        action->SetData("x y");
        // The serial port action puts its port before the data. No port is set here, so its
        // caption is "Send data to serial port (, x y)", while the file action gives "Play file (x
        // y)".
        EXPECT_EQ(action->GetCaption(), c.classID == "ComPortSend" ? c.description + " (, x y)"
                                                                   : c.description + " (x y)");
        auto file = Supports<IFileAction>(action);
        // An action without IFileAction gives an empty text here, which is what the table holds
        // for the two kinds that are not file actions.
        EXPECT_EQ(file ? file->GetFileFilter() : "", c.filter);
        EXPECT_EQ(SupportsIntf<IComPortAction>(action), c.classID == "ComPortSend");
        EXPECT_EQ(SupportsIntf<IExecuteCommandAction>(action), c.classID == "ExecuteCommand");
    }
    // The extensions are still set at this point, so the audio entry seen above is not something
    // the file base adds by itself.
    EXPECT_EQ(New<TFileFilterProbeAction>(Ref())->GetFileFilter(), "All files|*.*");
}

TEST_F(ActionKindsStorageTest, AListFileOfEveryKindKeepsTheElementsInWritingOrderAndLoadsBack) {
    TRef<IActionList> list = factory->CreateActionList();
    // Fills an action through its text interface and then adds it as an IAction. The order of the
    // calls below is the order of the elements and of the indexes checked later.
    auto add = [&](const std::string& classID, const std::function<void(IStringAction&)>& fill) {
        TRef<IStringAction> action = Make(classID);
        fill(*action);
        list->Add(IBaseList::TItem(static_cast<IAction*>(action.get())));
    };
    add("ComPortSend", [](IStringAction& a) {
        a.SetTitle("Lights <on>");
        a.SetPlaylist(1);
        dynamic_cast<IComPortAction&>(a).SetPort("COM3"); // Data stays empty
    });
    add("ExecuteCommand", [](IStringAction& a) {
        a.SetData("PLAYLIST %h NEXT ; AUTOMATION 1 ON");
        a.SetUseVariables(true);
        a.SetTimeOffset(-60);
    });
    add("PlayFile", [](IStringAction& a) {
        a.SetData("/music/ä & b.wav");
        // Playlist 0 is a real choice and not the unset state, so it must be written. InsertFile
        // below leaves the playlist alone, gets no "Playlist" element and loads back as -1.
        a.SetPlaylist(0);
    });
    add("InsertFile", [](IStringAction& a) { a.SetData("/music/%Y%M%D.wav"); });
    const std::string fileName = folder.File("kinds.kva");
    list->SaveToFile(fileName);

    KESTROVA_REQUIRE_TOOL("xmllint");
    // The redirection puts the messages of xmllint into the captured output, so a failure shows
    // what is wrong with the file.
    TToolResult lint = RunTool("xmllint --noout " + ShellQuote(fileName) + " 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    // The shared settings come first and the fields of the kind last. Values left at their
    // defaults are missing, as the title is in the last three rows, but the text element is
    // written even when empty: ComPortSend has "Data" although only its port was set.
    EXPECT_EQ(ElementsOfActions(fileName),
              (std::vector<std::vector<std::string>>{
                  {"Action ComPortSend", "Title", "Playlist", "Data", "Port"},
                  {"Action ExecuteCommand", "TimeOffset", "UseVariables", "Command"},
                  {"Action PlayFile", "Playlist", "Filename"},
                  {"Action InsertFile", "Filename"},
              }));

    TRef<IActionList> loaded = factory->CreateActionList();
    loaded->LoadFromFile(fileName);
    ASSERT_EQ(loaded->GetCount(), 4);
    // Comparing the two XML texts covers every written field at once. The checks after it add the
    // concrete classes and some values, so that an error made alike in writing and reading would
    // still show.
    EXPECT_EQ(loaded->GetXMLUTF8(ofIndent, false), list->GetXMLUTF8(ofIndent, false));
    EXPECT_TRUE(dynamic_cast<TComPortAction*>(loaded->GetItem(0).get()));
    EXPECT_TRUE(dynamic_cast<TExecuteCommandAction*>(loaded->GetItem(1).get()));
    EXPECT_TRUE(dynamic_cast<TPlayFileAction*>(loaded->GetItem(2).get()));
    EXPECT_TRUE(dynamic_cast<TInsertFileAction*>(loaded->GetItem(3).get()));
    auto port = Supports<IComPortAction>(loaded->GetItem(0));
    ASSERT_TRUE(port);
    EXPECT_EQ(port->GetPort(), "COM3");
    EXPECT_EQ(port->GetData(), "");
    EXPECT_EQ(port->GetTitle(), "Lights <on>");
    EXPECT_EQ(Supports<IStringAction>(loaded->GetItem(2))->GetData(), "/music/ä & b.wav");
    EXPECT_EQ(loaded->GetItem(3)->GetPlaylist(), -1);

    // The copies a list makes for an asynchronous run are the same actions.
    auto copy = loaded->Clone(true);
    EXPECT_EQ(copy->GetXMLUTF8(ofIndent, false), list->GetXMLUTF8(ofIndent, false));
}

TEST_F(ActionKindsStorageTest, TheValueTreeOfEveryKindHoldsItsTextUnderItsElementName) {
    struct TCase {
        std::string classID;
        std::string key;
    };
    for (const TCase& c : {TCase{"ComPortSend", "Data"}, TCase{"ExecuteCommand", "Command"},
                           TCase{"PlayFile", "Filename"}, TCase{"InsertFile", "Filename"}}) {
        SCOPED_TRACE(c.classID);
        TRef<IStringAction> action = Make(c.classID);
        action->SetData("$0D0A; %h");
        action->SetTitle("T");
        action->SetPlaylist(2);
        // Only ComPortSend supports this interface. The other kinds must not store a "Port" key at
        // all, which the default "(none)" makes visible below.
        if (auto port = Supports<IComPortAction>(action))
            port->SetPort("/dev/ttyUSB0");
        TRef<IPersistentObject> tree = action->Save();
        EXPECT_EQ(tree->FindString("Class", ""), c.classID);
        // The default differs from the expected text, so a missing key cannot pass. The text is
        // stored exactly as it was set, with its "$" and "%" sequences unchanged.
        EXPECT_EQ(tree->FindString(c.key, "?"), "$0D0A; %h");
        EXPECT_EQ(tree->FindString("Port", "(none)"),
                  c.classID == "ComPortSend" ? "/dev/ttyUSB0" : "(none)");

        TRef<IStringAction> loaded = Make(c.classID);
        loaded->Load(tree);
        EXPECT_EQ(loaded->GetXMLUTF8(ofNone), action->GetXMLUTF8(ofNone));
        // The action still holds the text of the previous load, so this shows that a load resets
        // what the tree does not name instead of keeping the old value.
        loaded->Load(CreatePersistentObject());
        EXPECT_EQ(loaded->GetData(), "") << "a missing key is an empty text";
    }
}

} // namespace
} // namespace kestrova::test
