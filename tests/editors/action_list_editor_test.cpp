// The action list editor as a real window: rows of titles and captions edited in place, ".kva"
// files written, checked by xmllint and read back through the file dialogs, a damaged file that
// leaves the shown list alone, and the add, cancel and remove paths of the list page.
#include "editors_fixture.h"

#include "core/xml.h"
#include "editors/action_list_tree_view.h"
#include "editors/edit_action_list_form.h"
#include "playout/string_actions.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace kestrova::test {
namespace {

// Drives the action list form through its view, its actions and its menu, and checks the list
// behind it after each step. Editor() builds and shows a form, TwoCommands() supplies a list for
// SetActionList, and from then on the view's model and the list must agree. A modal dialog holds
// up the call that opens it, so its answer is queued with WhenIdle before the action is triggered.
// Queued answers write into locals of the test, which are read once the trigger has returned.
class ActionListEditorTest : public EditorsFixture {
protected:
    // Replaces the form held by the fixture, so a reference from an earlier call dies with the
    // next one. The form is shown because in-place editing needs a visible view.
    TEditActionListForm& Editor() {
        editor.reset(RunFormCreate(new TEditActionListForm(nullptr, Inst())));
        editor->resize(400, 300);
        editor->show();
        return *editor;
    }
    // The first action gets a title and the second none, so the two rows find their text in
    // different ways.
    TRef<IActionList> TwoCommands() {
        TRef<IActionList> list = factory->CreateActionList();
        auto titled = New<TExecuteCommandAction>(Inst());
        titled->SetTitle("News");
        titled->SetData("PLAYLIST 1 NEXT");
        auto untitled = New<TExecuteCommandAction>(Inst());
        untitled->SetData("ONAIR ON");
        list->Add(TRef<IAction>(titled.get()));
        list->Add(TRef<IAction>(untitled.get()));
        return list;
    }
    // Reads the display text from the view's model. The form must exist, so Editor() has to be
    // called first.
    QString RowText(int row) {
        TActionListTreeView& view = editor->View();
        return view.model()->index(row, 0, {}).data().toString();
    }
    // Answers the next file dialog with the file; the dialog's filters go to filters.
    void AnswerFileDialog(const std::string& file, QStringList* filters = nullptr) {
        // The file name is copied because the callback runs after this function has returned. The
        // filters pointer must stay valid until the dialog has been answered.
        WhenIdle([file, filters] {
            auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
            if (!dialog) {
                ADD_FAILURE() << "no file dialog showed";
                return;
            }
            if (filters)
                *filters = dialog->nameFilters();
            dialog->selectFile(ToQString(file));
            // QFileDialog makes accept() protected; calling it through QDialog compiles and, as
            // the method is virtual, still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    void TearDown() override {
        editor.reset();
        EditorsFixture::TearDown();
    }

    std::unique_ptr<TEditActionListForm> editor;
};

TEST_F(ActionListEditorTest, RowsShowTitleElseCaptionAndTypingARowSetsItsTitle) {
    TEditActionListForm& form = Editor();
    TRef<IActionList> list = TwoCommands();
    form.SetActionList(list);
    ASSERT_EQ(form.View().model()->rowCount({}), 2);
    EXPECT_EQ(form.View().model()->headerData(0, Qt::Horizontal).toString(), "Action");
    EXPECT_EQ(RowText(0), "News");
    EXPECT_EQ(RowText(1), ToQString(list->GetItem(1)->GetCaption()));
    // Without this the comparison above would also hold for two empty strings.
    EXPECT_FALSE(list->GetItem(1)->GetCaption().empty());

    const QModelIndex second = form.View().model()->index(1, 0, {});
    form.View().setCurrentIndex(second);
    form.View().edit(second);
    auto* field = form.View().findChild<QLineEdit*>();
    ASSERT_TRUE(field) << "the row opens for editing";
    // Typing replaces the selection, so the title becomes "Jingle" and is not appended to the text
    // the field opened with.
    field->selectAll();
    QTest::keyClicks(field, "Jingle");
    QTest::keyClick(field, Qt::Key_Return);
    // Qt's standard delegates commit on Return through a queued call, so events must run before
    // the list is read.
    QApplication::processEvents();
    EXPECT_EQ(list->GetItem(1)->GetTitle(), "Jingle");
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "News");
    EXPECT_EQ(RowText(1), "Jingle");
}

TEST_F(ActionListEditorTest, WithoutAListNothingShowsAndLoadAndSaveAreDisabled) {
    TEditActionListForm& form = Editor();
    EXPECT_FALSE(form.acLoad->isEnabled());
    EXPECT_FALSE(form.acSave->isEnabled());
    form.SetActionList(TwoCommands());
    EXPECT_TRUE(form.acLoad->isEnabled());
    EXPECT_TRUE(form.acSave->isEnabled());
    // Null is a valid argument and takes the form back to its state without a list.
    form.SetActionList(nullptr);
    EXPECT_EQ(form.View().model()->rowCount({}), 0);
    EXPECT_FALSE(form.acLoad->isEnabled());
    EXPECT_FALSE(form.acSave->isEnabled());
    try {
        TEditActionListForm::GetPagePath();
        ADD_FAILURE() << "the editor is no page";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid call");
    }
}

TEST_F(ActionListEditorTest, SaveWritesOneActionPerRowAndLoadGivesTheSameList) {
    TEditActionListForm& form = Editor();
    TRef<IActionList> list = TwoCommands();
    form.SetActionList(list);
    const std::string file = folder.File("two.kva");
    QStringList filters;
    AnswerFileDialog(file, &filters);
    form.acSave->trigger();
    // The filters were copied while the dialog was open, so they can be read as soon as the
    // trigger returns.
    EXPECT_EQ(filters, (QStringList{"Kestrova Action List (*.kva)", "All files (*)"}));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(XmlLintAccepts(file));
    TRef<XmlDocument> document = LoadXMLFile(file);
    int actions = 0;
    // Child nodes that are not elements, such as white space between tags, must not be counted;
    // two rows give exactly two Action elements.
    for (const XmlElement& child : document->DocumentElement().ChildNodes())
        actions += child.IsElement() && child.NodeName() == "Action" ? 1 : 0;
    EXPECT_EQ(document->DocumentElement().NodeName(), "ActionList");
    EXPECT_EQ(actions, 2);

    // Loading into a fresh list proves that its two actions come from the file, while the saved
    // list stays untouched for the comparison below.
    TRef<IActionList> empty = factory->CreateActionList();
    form.SetActionList(empty);
    AnswerFileDialog(file);
    form.acLoad->trigger();
    ASSERT_EQ(empty->GetCount(), 2);
    // The list is filled when the trigger returns, but the view may need events to follow, so its
    // row count is polled.
    EXPECT_TRUE(ProcessEventsUntil([&] { return form.View().model()->rowCount({}) == 2; }));
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(empty->GetItem(i)->GetTitle(), list->GetItem(i)->GetTitle());
        EXPECT_EQ(empty->GetItem(i)->GetObjectClassID(), list->GetItem(i)->GetObjectClassID());
        EXPECT_TRUE(Supports<IExecuteCommandAction>(empty->GetItem(i)));
    }
    EXPECT_EQ(RowText(0), "News");
}

TEST_F(ActionListEditorTest, AFileThatDoesNotLoadShowsItsErrorAndLeavesTheListAsItWas) {
    TEditActionListForm& form = Editor();
    TRef<IActionList> list = TwoCommands();
    form.SetActionList(list);
    struct TBadFile {
        const char* name;
        const char* content;
    };
    // The three files fail at different depths: text that is no XML, an element that is never
    // closed, and well-formed XML whose offset is not a number. The last one gets past the parser,
    // so it shows that an action read halfway does not reach the list.
    for (const TBadFile& bad : {TBadFile{"text.kva", "this is no XML"},
                                TBadFile{"cut.kva", "<ActionList><Action Class=\"ExecuteCommand\">"},
                                TBadFile{"offset.kva", "<ActionList><Action Class=\"ExecuteCommand\">"
                                                       "<TimeOffset>soon</TimeOffset></Action>"
                                                       "</ActionList>"}}) {
        SCOPED_TRACE(bad.name);
        WriteFileBytes(folder.File(bad.name), bad.content);
        TAnsweredBox box;
        // The box is captured by reference and filled while LoadActionListFile waits for the
        // answer.
        WhenIdle([&box] { box = AnswerBox(WaitForModal(), 0); });
        EXPECT_FALSE(form.LoadActionListFile(folder.File(bad.name)));
        EXPECT_EQ(box.caption, "Error");
        EXPECT_FALSE(box.text.empty());
        ASSERT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetItem(0)->GetTitle(), "News");
        EXPECT_EQ(form.View().model()->rowCount({}), 2);
    }
}

TEST_F(ActionListEditorTest, AddOffersTheKindsACancelledNewActionIsDroppedAndRemoveAsks) {
    TEditActionListForm& form = Editor();
    TRef<IActionList> list = TwoCommands();
    form.SetActionList(list);
    const TFactoryClassList kinds = factory->GetClasses(IAction::IID);
    ASSERT_GT(kinds.size(), 1u);
    std::vector<QAction*> entries;
    // The lambda calls itself for submenus, which needs a named std::function; entries without a
    // submenu are collected in menu order.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* entry : menu->actions()) {
            if (entry->menu())
                walk(entry->menu());
            else
                entries.push_back(entry);
        }
    };
    walk(form.mnuAdd);
    ASSERT_EQ(entries.size(), kinds.size()) << "one entry per registered kind";
    QAction* commandEntry = nullptr;
    for (QAction* entry : entries) {
        // An entry carries the index of its kind in the factory's class list, so the data picks
        // the class and the text is checked against it.
        const auto kind = kinds.at(static_cast<size_t>(entry->data().toInt()));
        EXPECT_EQ(FromQString(entry->text()), kind->GetClassDescription());
        // The command entry is found by what its class creates, which does not depend on the
        // wording of the menu.
        if (Supports<IExecuteCommandAction>(kind->CreateInstance(Inst())))
            commandEntry = entry;
    }
    ASSERT_TRUE(commandEntry);

    WhenIdle([] {
        QWidget* dialog = WaitForModal();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->windowTitle().startsWith("Configure Action - "));
        dialog->findChild<QPushButton*>("btnCancel")->click();
    });
    commandEntry->trigger();
    EXPECT_EQ(list->GetCount(), 2) << "a cancelled new action is not added";
    // The same entry is used again with OK, so the button alone decides whether the count stays at
    // 2 or becomes 3.
    WhenIdle([] { WaitForModal()->findChild<QPushButton*>("btnOk")->click(); });
    commandEntry->trigger();
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_TRUE(Supports<IExecuteCommandAction>(list->GetItem(2)));

    QApplication::processEvents();
    form.View().setCurrentIndex(form.View().model()->index(0, 0, {}));
    ASSERT_TRUE(form.acRemove->isEnabled());
    TAnsweredBox box;
    // Button 1 is No and button 0 is Yes, so the first round must leave the list at 3 and the
    // second takes it to 2.
    WhenIdle([&box] { box = AnswerBox(WaitForModal(), 1); });
    form.acRemove->trigger();
    EXPECT_EQ(box.text, "Remove selected items?");
    EXPECT_EQ(list->GetCount(), 3) << "No keeps the action";
    WhenIdle([&box] { box = AnswerBox(WaitForModal(), 0); });
    form.acRemove->trigger();
    EXPECT_EQ(list->GetCount(), 2);
    // The former second action has moved up to index 0, which shows that the selected row was the
    // one removed.
    EXPECT_NE(list->GetItem(0)->GetTitle(), "News");
}

} // namespace
} // namespace kestrova::test
