// The configuration page "Actions" over the eight standard action list files: their captions in
// order, the list shown for the chosen entry, all eight written back by ApplyConfig and read
// again by xmllint and the instance's own loader, and files that did not load whole kept byte
// for byte unless their list was edited.
#include "editors_fixture.h"

#include "core/enum_names.h"
#include "core/standard_action_list.h"
#include "editors/action_list_tree_view.h"
#include "editors/standard_actions_config_page.h"
#include "playout/string_actions.h"

#include <QComboBox>

namespace kestrova::test {
namespace {

// Tests the configuration page against real action list files on disk. A test first writes files
// with WriteList or WriteFileBytes, then calls Page(), because the form loads the lists while it
// is created and files written later would not be seen. Edits go into the list objects that
// StandardList hands out, ApplyConfig saves them, and the outcome is checked through a fresh load
// from disk, not through the form. Log entries serve as the second witness: Warnings collects
// them, optionally only from a given point on.
class StandardActionsPageTest : public EditorsFixture {
protected:
    // The fixture owns the form, and a second call in the same test destroys the first one, so a
    // reference from an earlier call must not be used afterwards.
    TStandardActionsConfigPageForm& Page() {
        page.reset(RunFormCreate(new TStandardActionsConfigPageForm(nullptr, Inst(), false)));
        return *page;
    }
    std::string ListFile(TStandardActionList list) {
        return StandardActionListFileName(Inst(), list);
    }
    // Saved through the list's own SaveToFile, so the file has the format the program itself
    // writes; an existing title order is kept because the tests compare it.
    void WriteList(TStandardActionList list, const std::vector<std::string>& titles) {
        TRef<IActionList> actions = factory->CreateActionList();
        for (const std::string& title : titles) {
            auto action = New<TExecuteCommandAction>(Inst());
            action->SetTitle(title);
            actions->Add(TRef<IAction>(action.get()));
        }
        actions->SaveToFile(ListFile(list));
    }
    std::vector<std::string> Titles(const TRef<IActionList>& actions) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < actions->GetCount(); ++i)
            titles.push_back(actions->GetItem(i)->GetTitle());
        return titles;
    }
    // The warnings logged from the entry at index from on.
    std::vector<std::string> Warnings(size_t from = 0) {
        std::vector<std::string> texts;
        const std::vector<TRecordedLogEntry> entries = instance->Logger().Entries();
        // The start index counts log entries of all categories, not warnings, so callers take it
        // from Entries().size().
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].category == lcWarning)
                texts.push_back(entries[i].message);
        return texts;
    }
    void TearDown() override {
        // The form was built on the fixture's instance, so it goes before the base class tears
        // down; left to the member's destructor it would outlive TearDown.
        page.reset();
        EditorsFixture::TearDown();
    }

    std::unique_ptr<TStandardActionsConfigPageForm> page;
};

TEST_F(StandardActionsPageTest, ListsTheEightCaptionsInOrderAndShowsTheChosenList) {
    WriteList(salOnAir, {"Studio light"});
    TStandardActionsConfigPageForm& form = Page();
    EXPECT_EQ(TStandardActionsConfigPageForm::GetPagePath(), "Actions");
    QStringList captions;
    for (int i = 0; i < form.cbActionList->count(); ++i)
        captions << form.cbActionList->itemText(i);
    EXPECT_EQ(captions, (QStringList{"Action Menu", "After Startup", "Before Shutdown",
                                     "When playlist runs empty during automation",
                                     "When entering ON AIR mode", "When entering OFF AIR mode",
                                     "When PFL output is started", "When PFL output is stopped"}));
    EXPECT_EQ(form.cbActionList->currentIndex(), 0);
    // Compares pointers: the page must show the very list object that StandardList returns, since
    // edits to a copy would be lost to ApplyConfig.
    EXPECT_EQ(form.ActionList().get(), form.StandardList(salMenu).get());
    EXPECT_EQ(form.View().model()->rowCount({}), 0);
    // Chosen by caption, not by number, so the check ties the text to its list. Only this list has
    // an entry, which tells it apart from the empty one shown before.
    form.cbActionList->setCurrentIndex(form.cbActionList->findText("When entering ON AIR mode"));
    EXPECT_EQ(form.ActionList().get(), form.StandardList(salOnAir).get());
    ASSERT_EQ(form.View().model()->rowCount({}), 1);
    EXPECT_EQ(form.View().model()->index(0, 0, {}).data().toString(), "Studio light");
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(StandardActionsPageTest, ApplyConfigWritesAllEightListsReadBackByXmllintAndTheLoader) {
    WriteList(salOnAir, {"Studio light"});
    WriteList(salPFLOn, {"Dim", "Mute"});
    TStandardActionsConfigPageForm& form = Page();
    // The entry is added to the list object directly, without the view, so ApplyConfig has to pick
    // up changes made behind the tree.
    auto added = New<TExecuteCommandAction>(Inst());
    added->SetTitle("Menu entry");
    form.StandardList(salMenu)->Add(TRef<IAction>(added.get()));
    form.ApplyConfig();
    // Indexed by the numeric value of TStandardActionList: 0 is salMenu, 4 is salOnAir, 6 is
    // salPFLOn. A reordered enumeration needs this table reordered too.
    const std::vector<std::vector<std::string>> expected = {
        {"Menu entry"}, {}, {}, {}, {"Studio light"}, {}, {"Dim", "Mute"}, {}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto list = static_cast<TStandardActionList>(i);
        SCOPED_TRACE(StandardActionListToStr(list));
        // Holds for the five empty lists as well: they had no file before, and ApplyConfig must
        // still create one.
        ASSERT_TRUE(std::filesystem::exists(ListFile(list)));
        EXPECT_TRUE(XmlLintAccepts(ListFile(list)));
        EXPECT_EQ(Titles(LoadStandardActionList(Inst(), list)), expected[i]);
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(StandardActionsPageTest, FilesThatDidNotLoadWholeAreKeptUnlessTheirListWasEdited) {
    struct TDamagedFile {
        TStandardActionList list;
        std::string content;
    };
    // Well-formed XML with one action that loads and one whose class has no maker, so the list
    // comes out shorter than its file.
    const std::string unknownKind =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ActionList>"
        "<Action Class=\"ExecuteCommand\"><Title>Known</Title><Command>ONAIR ON</Command></Action>"
        "<Action Class=\"NoModuleMakesThis\"><Title>Foreign</Title></Action></ActionList>\n";
    // Three kinds of damage: no XML, a time offset that is not a number, and an unknown action
    // class. The last is used twice with equal content, so only the edit separates salOffAir from
    // salPFLOff.
    const std::vector<TDamagedFile> damaged = {
        {salStartup, "this is not XML at all"},
        {salShutdown, "<?xml version=\"1.0\"?>\n<ActionList><Action Class=\"ExecuteCommand\">"
                      "<TimeOffset>soon</TimeOffset></Action></ActionList>\n"},
        {salOffAir, unknownKind},
        {salPFLOff, unknownKind},
    };
    for (const TDamagedFile& file : damaged)
        WriteFileBytes(ListFile(file.list), file.content);
    TStandardActionsConfigPageForm& form = Page();
    EXPECT_EQ(Titles(form.StandardList(salOffAir)), std::vector<std::string>{"Known"});
    // The last of them is edited: it is written as the operator sees it.
    auto added = New<TExecuteCommandAction>(Inst());
    added->SetTitle("Added");
    form.StandardList(salPFLOff)->Add(TRef<IAction>(added.get()));
    // Taken after loading and before ApplyConfig, which splits the four load warnings from those
    // of saving.
    const size_t logged = instance->Logger().Entries().size();
    EXPECT_EQ(Warnings().size(), 4u) << "each damaged file is named as it loads";
    form.ApplyConfig();

    for (const TDamagedFile& file : damaged) {
        SCOPED_TRACE(StandardActionListToStr(file.list));
        if (file.list == salPFLOff) {
            // An edit gives up the file's old content: Foreign is gone, and the entry that loaded
            // stands before the added one.
            EXPECT_EQ(Titles(LoadStandardActionList(Inst(), file.list)),
                      (std::vector<std::string>{"Known", "Added"}));
            continue;
        }
        EXPECT_EQ(ReadFileBytes(ListFile(file.list)), file.content) << "kept byte for byte";
    }
    const std::vector<std::string> warnings = Warnings(logged);
    for (TStandardActionList list : {salStartup, salShutdown, salOffAir}) {
        const std::string name = ListFile(list);
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
            return w.find(name) != std::string::npos && w.find("kept") != std::string::npos;
        })) << "a warning names " << name;
    }
    // With the loop above this means one warning for each kept file and none for the edited list
    // or the four undamaged ones.
    EXPECT_EQ(warnings.size(), 3u);
}

} // namespace
} // namespace kestrova::test
