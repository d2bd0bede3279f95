// The configuration forms of the action kinds, one table of actions: each opened through the
// form the factory scores highest for it, checked as loaded, edited, confirmed with OK and the
// action compared; the action-list action's embedded editor also with Cancel.
#include "editors_fixture.h"

#include "editors/actions/action_list_action_config_form.h"
#include "editors/actions/base_file_action_config_form.h"
#include "editors/actions/com_port_action_config_form.h"
#include "editors/actions/execute_command_action_config_form.h"
#include "editors/actions/stream_action_config_form.h"
#include "editors/edit_action_list_form.h"
#include "gui/config/base_config_form.h"
#include "playout/action_list_actions.h"
#include "playout/file_actions.h"
#include "playout/string_actions.h"
#include "playout/url_actions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <functional>

namespace kestrova::test {
namespace {

// One row of the table. The test calls make, compares the adapter's class ID with form, runs
// onLoad in the open dialog, clicks OK or Cancel as ok says, and calls afterSave once the dialog
// has closed, after a Cancel as well.
struct TActionFormCase {
    const char* name;
    std::function<TRef<IAction>(EditorsFixture&, const TInstanceRef&)> make;
    const char* form;
    // Checks the form as loaded and edits it; runs inside the dialog's modal loop.
    std::function<void(TBaseConfigForm&, const TRef<IAction>&)> onLoad;
    bool ok; // OK, else Cancel
    std::function<void(const TRef<IAction>&)> afterSave;
};

// Keeps the order of the box, so comparing the result with a list checks the order of the entries
// too.
QStringList ActionFormComboItems(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// The offset is in seconds, negative for backward. The playlist counts from 0, with -1 for the
// default playlist, so 1 is the one shown as "Playlist 2".
TRef<IAction> ActionFormCommand(int32_t offset, int32_t playlist, const TInstanceRef& instance) {
    auto action = New<TExecuteCommandAction>(instance);
    action->SetData("PLAYLIST 1 NEXT");
    action->SetTimeOffset(offset);
    action->SetPlaylist(playlist);
    return TRef<IAction>(action.get());
}

// The duration is in seconds, and 0 means unlimited.
TRef<IAction> ActionFormStream(double duration, const TInstanceRef& instance) {
    auto action = New<TPlayStreamAction>(instance);
    action->SetURL("http://127.0.0.1:8000/live");
    action->SetItemTitle("Live");
    action->SetDuration(duration);
    return TRef<IAction>(action.get());
}

TRef<IAction> ActionFormListAction(const TInstanceRef& instance) {
    auto action = New<TActionListAction>(instance);
    // The titles tell the two inner actions apart when the editor's rows are checked.
    for (const char* title : {"First", "Second"}) {
        auto inner = New<TExecuteCommandAction>(instance);
        inner->SetTitle(title);
        action->GetActionList()->Add(TRef<IAction>(inner.get()));
    }
    return TRef<IAction>(action.get());
}

// Adds a third action in the embedded editor.
void ActionFormAddThird(TBaseConfigForm& form) {
    // The pointer form of the cast gives null for another kind of form, which the assertion
    // reports. A failed assertion leaves just this function; the caller still clicks its button
    // and the dialog closes.
    auto* listForm = dynamic_cast<TActionListActionConfigForm*>(&form);
    ASSERT_TRUE(listForm);
    TEditActionListForm& editor = listForm->Editor();
    ASSERT_EQ(editor.View().model()->rowCount({}), 2) << "the embedded editor shows both";
    EXPECT_EQ(editor.View().model()->index(1, 0, {}).data().toString(), "Second");
    // Goes into the editor's list, not the action's. The two cases that use this function show the
    // difference: OK brings the action to 3 entries, Cancel leaves it at 2.
    auto third = New<TExecuteCommandAction>(form.Instance());
    third->SetTitle("Third");
    editor.ActionList()->Add(TRef<IAction>(third.get()));
}

// The callbacks that need the path capture a copy, so they do not depend on the caller's string.
std::vector<TActionFormCase> ActionFormCases(const std::string& chosenFile) {
    return {
        {"command backward into playlist 2",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormCommand(-90, 1, i); },
         "TExecuteCommandActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>& action) {
             // The reference form of the cast throws if the form is of another class, so the
             // checks below cannot run on a wrong one.
             auto& f = dynamic_cast<TExecuteCommandActionConfigForm&>(form);
             EXPECT_EQ(FromQString(f.windowTitle()), "Configure Action - " + action->GetCaption());
             EXPECT_TRUE(f.rbTimeOffsetBackward->isChecked());
             EXPECT_FALSE(f.rbTimeOffsetForward->isChecked());
             // The offset of -90 is split: its sign selects the radio button, its size becomes the
             // time 0:01:30.
             EXPECT_EQ(f.dtkTimeOffset->time(), QTime(0, 1, 30));
             // The default playlist takes the first entry, so an entry's index is the playlist
             // number plus one: playlist 1 is at index 2.
             EXPECT_EQ(ActionFormComboItems(*f.cbPlaylist),
                       (QStringList{"Default playlist", "Playlist 1", "Playlist 2"}));
             EXPECT_EQ(f.cbPlaylist->currentText(), "Playlist 2");
             TRef<IStrings> vocabulary = f.Instance()->GetCommandList();
             // Guards the comparison below, which two empty lists would also pass.
             ASSERT_GT(vocabulary->GetCount(), 10);
             QStringList words;
             for (int32_t i = 0; i < vocabulary->GetCount(); ++i)
                 words << ToQString(vocabulary->GetItem(i));
             EXPECT_EQ(ActionFormComboItems(*f.cbCommand), words);
             EXPECT_TRUE(f.cbCommand->isEditable());
             EXPECT_EQ(f.cbCommand->currentText(), "PLAYLIST 1 NEXT");
         },
         true,
         [](const TRef<IAction>& action) {
             // Nothing was edited, so this is the way back: 90 seconds and "backward" must join to
             // -90 again.
             EXPECT_EQ(action->GetTimeOffset(), -90);
             EXPECT_EQ(action->GetPlaylist(), 1);
             EXPECT_EQ(Supports<IStringAction>(action)->GetData(), "PLAYLIST 1 NEXT");
         }},
        {"command forward into the default playlist",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormCommand(-90, 1, i); },
         "TExecuteCommandActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) {
             auto& f = dynamic_cast<TExecuteCommandActionConfigForm&>(form);
             f.rbTimeOffsetForward->setChecked(true);
             // 1:02:05 is 3600 + 120 + 5 = 3725 seconds, positive because "forward" is now
             // checked.
             f.dtkTimeOffset->setTime(QTime(1, 2, 5));
             // Index 0 is the default playlist, saved as -1.
             f.cbPlaylist->setCurrentIndex(0);
             // Sets the text as if typed, which a combo box accepts only while it is editable.
             f.cbCommand->setEditText("ONAIR ON");
         },
         true,
         [](const TRef<IAction>& action) {
             EXPECT_EQ(action->GetTimeOffset(), 3725);
             EXPECT_EQ(action->GetPlaylist(), -1);
             EXPECT_EQ(Supports<IStringAction>(action)->GetData(), "ONAIR ON");
         }},
        {"serial action on a port that is gone",
         [](EditorsFixture&, const TInstanceRef& i) {
             auto action = New<TComPortAction>(i);
             // Deliberately not among the ports the form lists, COM1 and COM2.
             action->SetPort("COM7");
             action->SetData("AB");
             return TRef<IAction>(action.get());
         },
         "TComPortActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) {
             auto& f = dynamic_cast<TComPortActionConfigForm&>(form);
             EXPECT_EQ(ActionFormComboItems(*f.cbPort), (QStringList{"COM1", "COM2"}));
             EXPECT_EQ(f.cbPort->currentIndex(), 0) << "the first port stands in";
             EXPECT_EQ(f.edData->text(), "AB");
         },
         true,
         [](const TRef<IAction>& action) {
             EXPECT_EQ(Supports<IComPortAction>(action)->GetPort(), "COM1");
             EXPECT_EQ(Supports<IStringAction>(action)->GetData(), "AB");
         }},
        {"stream without a duration",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormStream(0, i); },
         "TStreamActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) {
             auto& f = dynamic_cast<TStreamActionConfigForm&>(form);
             // A duration of 0 loads as the unlimited choice, and the duration field is then
             // disabled.
             EXPECT_TRUE(f.rbUnlimited->isChecked());
             EXPECT_FALSE(f.edDuration->isEnabled());
             EXPECT_EQ(f.edURL->text(), "http://127.0.0.1:8000/live");
             EXPECT_EQ(f.edStreamTitle->text(), "Live");
             f.edStreamTitle->setText("Live show");
         },
         true,
         [](const TRef<IAction>& action) {
             // The title was edited and the duration was not, so 0 has to survive the save.
             EXPECT_EQ(Supports<IStreamAction>(action)->GetDuration(), 0);
             EXPECT_EQ(Supports<IURLAction>(action)->GetItemTitle(), "Live show");
         }},
        {"stream with a duration",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormStream(3725, i); },
         "TStreamActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) {
             auto& f = dynamic_cast<TStreamActionConfigForm&>(form);
             EXPECT_TRUE(f.rbDuration->isChecked());
             EXPECT_TRUE(f.edDuration->isEnabled());
             // 3725 seconds are shown as hours, minutes and seconds; the unedited text must parse
             // back to 3725 on OK.
             EXPECT_EQ(f.edDuration->text(), "01:02:05");
         },
         true,
         [](const TRef<IAction>& action) {
             EXPECT_EQ(Supports<IStreamAction>(action)->GetDuration(), 3725);
         }},
        {"file action",
         [](EditorsFixture&, const TInstanceRef& i) {
             auto action = New<TPlayFileAction>(i);
             return TRef<IAction>(action.get());
         },
         "TBaseFileActionConfigForm",
         [chosenFile](TBaseConfigForm& form, const TRef<IAction>& action) {
             auto& f = dynamic_cast<TBaseFileActionConfigForm&>(form);
             EXPECT_EQ(FromQString(f.lblDataCaption->text()),
                       Supports<IStringAction>(action)->GetDataCaption() + ":");
             // Queued before the click, because the click does not return until the file dialog
             // has closed. Queued afterwards, nothing would answer the dialog and the test would
             // hang.
             WhenIdle([chosenFile] {
                 auto* dialog = qobject_cast<QFileDialog*>(WaitForModal());
                 ASSERT_TRUE(dialog) << "no file dialog showed";
                 dialog->selectFile(ToQString(chosenFile));
                 // QFileDialog declares accept() protected, while it is public in QDialog. The
                 // call through the base class is virtual and still runs the file dialog's own
                 // version.
                 static_cast<QDialog*>(dialog)->accept();
             });
             f.btnSelect->click();
             // Checked after the click has returned, when the chosen path has reached the field.
             EXPECT_EQ(FromQString(f.edData->text()), chosenFile);
         },
         true,
         [chosenFile](const TRef<IAction>& action) {
             EXPECT_EQ(Supports<IStringAction>(action)->GetData(), chosenFile);
         }},
        {"action list action, OK",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormListAction(i); },
         "TActionListActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) { ActionFormAddThird(form); }, true,
         [](const TRef<IAction>& action) {
             TRef<IActionList> list = Supports<IActionListAction>(action)->GetActionList();
             // Asserted, not just expected, because the next line reads index 2, which exists only
             // with three entries.
             ASSERT_EQ(list->GetCount(), 3);
             EXPECT_EQ(list->GetItem(2)->GetTitle(), "Third");
         }},
        {"action list action, Cancel",
         [](EditorsFixture&, const TInstanceRef& i) { return ActionFormListAction(i); },
         "TActionListActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) { ActionFormAddThird(form); }, false,
         [](const TRef<IAction>& action) {
             // The third action went into the editor, but Cancel must not carry it over.
             EXPECT_EQ(Supports<IActionListAction>(action)->GetActionList()->GetCount(), 2);
         }},
        {"an action of no special kind",
         [](EditorsFixture&, const TInstanceRef& i) {
             // No other form claims this action, so the general one has to win the scoring.
             auto action = New<TTestCountAction>(i);
             return TRef<IAction>(action.get());
         },
         "TBaseActionConfigForm",
         [](TBaseConfigForm& form, const TRef<IAction>&) {
             auto& f = dynamic_cast<TBaseActionConfigForm&>(form);
             EXPECT_EQ(f.cbPlaylist->currentText(), "Default playlist");
             f.edTitle->setText("Counted");
             f.cbUseVariables->setChecked(true);
         },
         true,
         [](const TRef<IAction>& action) {
             EXPECT_EQ(action->GetTitle(), "Counted");
             EXPECT_TRUE(action->GetUseVariables());
             // The offset and the playlist were not touched in the form and must come back as
             // their defaults, 0 and -1.
             EXPECT_EQ(action->GetTimeOffset(), 0);
             EXPECT_EQ(action->GetPlaylist(), -1);
         }},
    };
}

class ActionFormsTest : public EditorsFixture {};

TEST_F(ActionFormsTest, EachActionOpensItsFormWhichLoadsAndSavesIt) {
    const std::string chosenFile = folder.File("jingle.wav");
    // A file dialog that asks for an existing file does not accept a missing one, so the file is
    // made before the cases run.
    WriteFileBytes(chosenFile, "RIFF");
    for (const TActionFormCase& c : ActionFormCases(chosenFile)) {
        SCOPED_TRACE(c.name);
        TRef<IAction> action = c.make(*this, Inst());
        TRef<IConfigFormAdapter> adapter = FindConfigFormAdapter(Inst(), TRef<IInterface>(action.get()));
        ASSERT_TRUE(adapter);
        EXPECT_EQ(adapter->GetClassID(), c.form);
        // Set once the right form has shown. A failed assertion inside the callback leaves the
        // callback alone, so this flag tells the test body that the checks were reached.
        bool ran = false;
        // Has to be queued before Configure(), which blocks in the dialog's modal loop. Capturing
        // by reference works because the locals live until that call has returned.
        WhenIdle([&] {
            auto* form = dynamic_cast<TBaseConfigForm*>(WaitForModal());
            ASSERT_TRUE(form) << "no configuration form showed";
            ran = true;
            c.onLoad(*form, action);
            // The buttons are found by object name. This click ends the modal loop, and it is
            // reached even when an assertion in onLoad has returned early.
            form->findChild<QPushButton*>(c.ok ? "btnOk" : "btnCancel")->click();
        });
        const bool accepted = adapter->Configure(Inst(), TRef<IInterface>(action.get()), false,
                                                 nullptr);
        EXPECT_TRUE(ran);
        EXPECT_EQ(accepted, c.ok);
        // Looks at the same action object that was handed to Configure(), so the form must have
        // written its values into it.
        c.afterSave(action);
    }
}

TEST_F(ActionFormsTest, AStreamDurationThatDoesNotParseKeepsTheDialogOpen) {
    TRef<IAction> action = ActionFormStream(3725, Inst());
    TAnsweredBox box;
    WhenIdle([&] {
        auto* form = dynamic_cast<TStreamActionConfigForm*>(WaitForModal());
        ASSERT_TRUE(form);
        form->edDuration->setText("soon");
        // OK brings up a message box and its click blocks until that is answered, so the answer is
        // queued first, from within the callback that already runs in the form's loop.
        WhenIdle([&box] { box = AnswerBox(WaitForModal(), 0); });
        form->btnOk->click();
        // Reached once the box has been answered: the failed OK must have left the form open.
        EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
        // The form is still modal here; without this Configure() would not return.
        form->btnCancel->click();
    });
    EXPECT_FALSE(FindConfigFormAdapter(Inst(), TRef<IInterface>(action.get()))
                     ->Configure(Inst(), TRef<IInterface>(action.get()), false, nullptr));
    EXPECT_EQ(box.text, "Invalid duration.");
    // The unreadable text must not have touched the action: still 3725, neither 0 nor a part of
    // the input.
    EXPECT_EQ(Supports<IStreamAction>(action)->GetDuration(), 3725);
}

} // namespace
} // namespace kestrova::test
