// The tool windows' settings dialogs on real windows: each loads the window's values, edits its
// own copies, and gives them to the window only in SaveConfig; the time dialog's live preview.

#include "tool_window_fixture.h"

#include "core/strings_adapter.h"
#include "editors/edit_action_list_form.h"
#include "window/led_clock.h"
#include "window/toolwindows/al_button_tool_window_config_form.h"
#include "window/toolwindows/button_tool_window_config_form.h"
#include "window/toolwindows/comment_viewer_tool_window_config_form.h"
#include "window/toolwindows/image_tool_window_config_form.h"
#include "window/toolwindows/led_clock_tool_window_config_form.h"
#include "window/toolwindows/on_air_status_tool_window_config_form.h"
#include "window/toolwindows/player_countdown_tool_window_config_form.h"
#include "window/toolwindows/static_text_tool_window_config_form.h"
#include "window/toolwindows/time_tool_window_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <functional>
#include <memory>

namespace kestrova::test {
namespace {

// Drives the settings dialogs of real tool windows and compares each window before and after
// SaveConfig. DialogOf makes a window from its section text, asks that window for its dialog and
// loads it; the tests then edit the dialog's public controls. WindowOfDialog leads back from the
// dialog to its window, so a test need hold only the dialog. The dialogs vector owns the dialogs
// while the fixture's lists hold the windows, and TearDown lets the dialogs go first.
class ToolWindowDialogsTest : public ToolWindowFixture {
protected:
    // The window of the section and its settings dialog, loaded.
    template <class D> D& DialogOf(const std::string& section) {
        // WindowOf rewrites the ScreenObject sections and loads another list for each call. The
        // earlier lists stay in the fixture, so the windows behind earlier dialogs remain alive.
        TBaseToolWindowForm& window = WindowOf(section);
        // The raw pointer goes straight into a unique_ptr. Growing the vector moves only these
        // pointers, so a dialog reference returned earlier stays valid after further calls.
        dialogs.emplace_back(window.CreateConfigForm(nullptr));
        D* dialog = dynamic_cast<D*>(dialogs.back().get());
        EXPECT_NE(dialog, nullptr) << section;
        dialog->LoadConfig();
        return *dialog;
    }
    // Static, so that the captureless lambdas in the case table can call it. The cast is to a
    // reference: a window of another kind throws std::bad_cast instead of giving a null pointer.
    template <class W> static W& WindowOfDialog(TBaseToolWindowConfigForm& dialog) {
        return dynamic_cast<W&>(*dialog.ToolWindow());
    }
    TRef<IActionList> OneAction(const std::string& title) {
        TRef<IActionList> list = factory->CreateActionList();
        TRef<TTestCountAction> action = New<TTestCountAction>(Inst());
        action->SetTitle(title);
        list->Add(TRef<IInterface>(static_cast<IAction*>(action.get())));
        return list;
    }

    void TearDown() override {
        // The dialogs still refer to their windows through ToolWindow(), and the base TearDown
        // drops the lists that hold those windows, so this order must stay.
        dialogs.clear();
        ToolWindowFixture::TearDown();
    }
    std::vector<std::unique_ptr<TBaseToolWindowConfigForm>> dialogs;
};

TEST_F(ToolWindowDialogsTest, TheTimeDialogPreviewsTheFormatsOnTheWindowsTime) {
    // Hour 9, minute 5 and second 7 all differ, so a mixed-up field shows in the text: hh:nn gives
    // 09:05 and nn:ss gives 05:07. The time is set before the dialog loads because the first
    // preview is checked without a tick.
    instance->SetFixedNow(EncodeDateTime(TDateTimeParts{2026, 3, 5, 9, 5, 7, 0}));
    auto& dialog = DialogOf<TBaseTimeToolWindowConfigForm>(
        "Type=Time\nTimeFormat=hh:nn\nTextFormat=[%s]\n");
    // With the timer stopped, the preview is refreshed only by the test's own edits and its call
    // of PreviewTick.
    dialog.timPreview->stop();
    EXPECT_EQ(dialog.cbTimeFormat->currentText().toStdString(), "hh:nn");
    EXPECT_EQ(dialog.TextPreview().Text(), "[09:05]");
    dialog.cbTimeFormat->setEditText("nn:ss");
    dialog.PreviewTick();
    EXPECT_EQ(dialog.TextPreview().Text(), "[05:07]");
    // The time is put into the format as text, which %s accepts and %d does not. The preview must
    // answer with a message instead of throwing, and it does so on the edit itself, without a
    // tick.
    dialog.edTextFormat->setText("%d");
    EXPECT_NE(dialog.TextPreview().Text().find("invalid"), std::string::npos)
        << dialog.TextPreview().Text();
    auto& window = WindowOfDialog<TTimeToolWindowForm>(dialog);
    EXPECT_EQ(window.TextFormat, "[%s]") << "unchanged before SaveConfig";
    // SaveConfig hands over the format as it was typed, even though the preview has just called it
    // invalid.
    dialog.SaveConfig();
    EXPECT_EQ(window.TimeFormat, "nn:ss");
    EXPECT_EQ(window.TextFormat, "%d");
}

TEST_F(ToolWindowDialogsTest, EachDialogGivesItsEditsToTheWindowOnlyInSaveConfig) {
    const std::string picture = folder.Path() + "/picture.png";
    // The height of 9 pixels comes back as the preferred height in the Image case.
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    struct TToolWindowDialogCase {
        std::string section;
        std::function<void(TBaseToolWindowConfigForm&)> edit;
        // Must be false for the freshly loaded window and true after SaveConfig, so a new case has
        // to choose values that differ from those its section or the defaults give.
        std::function<bool(TBaseToolWindowConfigForm&)> windowChanged;
    };
    const std::vector<TToolWindowDialogCase> cases = {
        {"Type=StaticText\nText=Old\n",
         [](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TStaticTextToolWindowConfigForm&>(d);
             dialog.edText->setText("New");
             // Typed instead of picked from the list, since this test gives the instance no
             // command list.
             dialog.cbClickCommand->setEditText("PLAYLIST 1 NEXT");
             dialog.gbText->SetAlignment(kTextAlignRight);
             EXPECT_EQ(dialog.TextPreview().Text(), "New") << "live preview";
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TStaticTextToolWindowForm>(d);
             return w.Text() == "New" && w.ClickCommand == "PLAYLIST 1 NEXT" &&
                    w.Face().Alignment() == kTextAlignRight;
         }},
        {"Type=OnAirStatus\n",
         [](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TOnAirStatusToolWindowConfigForm&>(d);
             dialog.edOnAirText->setText("LIVE");
             dialog.edOffAirText->setText("BREAK");
             dialog.gbOffAir->Preview().SetBackgroundColor(0x00FF00);
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TOnAirStatusToolWindowForm>(d);
             // The window's own Text is the on-air text; the off-air text and colours sit on a
             // separate face.
             return w.Text() == "LIVE" && w.OffAirFace().Text() == "BREAK" &&
                    w.OffAirFace().BackgroundColor() == 0x00FF00u;
         }},
        {"Type=PlayerCountdown\n",
         [](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TPlayerCountdownToolWindowConfigForm&>(d);
             EXPECT_EQ(dialog.cbCountdownType->count(), 6);
             EXPECT_EQ(dialog.cbCountdownType->itemText(5).toStdString(), "Remaining time to outro");
             // The enum value serves as the row number, so the rows must keep the order of the
             // enum. Otherwise the window would receive a different countdown type from the one
             // shown.
             dialog.cbCountdownType->setCurrentIndex(pctOutro);
             // Row 0 becomes NearestRamp and row 1 EOFWarningAfterEffectiveEnd. The second is on
             // by default, so unchecking it is the change.
             dialog.clbCountdownOptions->item(0)->setCheckState(Qt::Checked);
             dialog.clbCountdownOptions->item(1)->setCheckState(Qt::Unchecked);
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TPlayerCountdownToolWindowForm>(d);
             return w.CountdownType == pctOutro && w.NearestRamp && !w.EOFWarningAfterEffectiveEnd;
         }},
        {"Type=LEDClock\n",
         [](TBaseToolWindowConfigForm& d) {
             dynamic_cast<TLEDClockToolWindowConfigForm&>(d).Preview()->SetDotColor(0x00FF00);
         },
         [](TBaseToolWindowConfigForm& d) {
             return WindowOfDialog<TLEDClockToolWindowForm>(d).Clock().DotColor() == 0x00FF00u;
         }},
        {"Type=CommentViewer\n",
         [](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TCommentViewerToolWindowConfigForm&>(d);
             // Three different bytes, so a colour with red and blue swapped would not compare
             // equal.
             dialog.PreviewColor = 0x123456;
             dialog.rbCenter->setChecked(true);
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TCommentViewerToolWindowForm>(d);
             return w.MemoColor() == 0x123456u && w.MemoAlignment() == kTextAlignCenter;
         }},
        {"Type=Image\n",
         [&](TBaseToolWindowConfigForm& d) {
             EXPECT_TRUE(dynamic_cast<TImageToolWindowConfigForm&>(d).LoadPreview(picture));
         },
         [&](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TImageToolWindowForm>(d);
             // Matching the height of 9 as well as the name shows that the window loaded the
             // picture and did not just store its path.
             return w.Filename == picture && w.GetPreferredHeight() == 9;
         }},
        {"Type=Button\nCaption=Old\n",
         [&](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TButtonToolWindowConfigForm&>(d);
             dialog.edText->setText("New");
             // The reference made by New lives until the end of the statement, long enough for the
             // raw pointer to be wrapped in the second reference that Add receives.
             dialog.ActionsCopy()->Add(TRef<IInterface>(static_cast<IAction*>(
                 New<TTestCountAction>(Inst()).get())));
             // Compares the pointers, not the contents: the editor has to work on the very copy
             // that SaveConfig gives to the window.
             EXPECT_EQ(dialog.ActionsEditor().ActionList().get(), dialog.ActionsCopy().get());
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TButtonToolWindowForm>(d);
             return w.ButtonCaption() == "New" && w.Actions().List()->GetCount() == 1;
         }},
        {"Type=ExtendedButton\n",
         [&](TBaseToolWindowConfigForm& d) {
             auto& dialog = dynamic_cast<TALButtonToolWindowConfigForm&>(d);
             EXPECT_FALSE(dialog.cbDefaultActive->isEnabled()) << "only with Toggle";
             dialog.rbToggle->setChecked(true);
             EXPECT_TRUE(dialog.cbDefaultActive->isEnabled());
             dialog.cbDefaultActive->setChecked(true);
             dialog.edStateCaptions[bsActive]->setText("ON");
             dialog.SkinCopy().SetColor(bsActive, 0x0000FF);
             dialog.ActivateCopy()->Add(TRef<IInterface>(static_cast<IAction*>(
                 New<TTestCountAction>(Inst()).get())));
         },
         [](TBaseToolWindowConfigForm& d) {
             auto& w = WindowOfDialog<TALButtonToolWindowForm>(d);
             return w.Style == absToggle && w.DefaultActive && w.StateCaptions[bsActive] == "ON" &&
                    w.Skin().GetColor(bsActive) == 0x0000FFu &&
                    w.ActivateActions().List()->GetCount() == 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // Asked for by the base type because the section decides which dialog is made; each edit
        // lambda casts to the type it needs.
        auto& dialog = DialogOf<TBaseToolWindowConfigForm>(c.section);
        c.edit(dialog);
        EXPECT_FALSE(c.windowChanged(dialog)) << "before SaveConfig";
        dialog.SaveConfig();
        EXPECT_TRUE(c.windowChanged(dialog)) << "after SaveConfig";
    }
}

TEST_F(ToolWindowDialogsTest, TheClickCommandListHoldsTheInstancesCommands) {
    TRef<IStrings> commands = TStringsAdapter::Create();
    commands->Add("PLAYLIST 1 NEXT")->Add("CARTWALL STOP ALL");
    // The commands must be in the instance before the dialog is made and loaded, since nothing
    // refreshes the box afterwards in this test.
    instance->SetCommandList(commands);
    auto& dialog = DialogOf<TStaticTextToolWindowConfigForm>("Type=StaticText\n");
    ASSERT_EQ(dialog.cbClickCommand->count(), 2);
    EXPECT_EQ(dialog.cbClickCommand->itemText(1).toStdString(), "CARTWALL STOP ALL");
}

} // namespace
} // namespace kestrova::test
