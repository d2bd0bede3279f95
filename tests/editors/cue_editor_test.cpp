// The cue editors on the real model: the item properties dialog in extra PFL mode over a file
// made by sox, its PFL source control playing on the test device on the manual clock, commands
// sent through the remote controller, and the marker lists' buttons, mouse and painting driven
// with QTest on the real widgets.
#include "audio/auto_cue/bass_auto_cue_engine.h"
#include "audio/bass_peak_analyzer.h"
#include "audio/graphical_cueing_module.h"
#include "core/format_date_time.h"
#include "core/module_list.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/logger.h"
#include "editors/cue_data_item_config_form.h"
#include "editors/cue_data_tree_view.h"
#include "editors/cue_editor_item_page.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "editors/graphical_cue_editor_form.h"
#include "editors/text_cue_editor_form.h"
#include "gui/waveform/waveform_display.h"
#include "item_dialog_fixture.h"

#include "core/time_text.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QSlider>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

// A host-less editor's log entries are read from the test logger.
class CueEditorTest : public ItemDialogFixture {
protected:
    // The base fixture is set up first; sox is required for each test here because the wave files
    // are made with it.
    void SetUp() override {
        ItemDialogFixture::SetUp();
        KESTROVA_REQUIRE_TOOL("sox");
    }

    // The dialog in extra PFL mode over a 30 s file, on its cue editor page, the source paused at
    // 12.0 s.
    TEditPlaylistItemForm* OpenCueing(TTimeValue duration = 30.0, const std::string& name = "cue") {
        // The name keeps the files of several dialogs apart, and the same duration goes to the
        // sound file and to the item. A missing control is reported with EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        TEditPlaylistItemForm* form = Open(FileItem(MakeWav(name, duration), duration), TEditPlaylistItemForm::emExtraPFL);
        EXPECT_TRUE(form->SourceControl());
        return form;
    }
    // Gives null when the dialog has no cue editor page, so callers check the result before they
    // use it.
    static TBaseCueEditorForm* EditorOf(TEditPlaylistItemForm& form) {
        auto* page = PageOf<TCueEditorEditPlaylistItemPageForm>(form);
        return page ? page->Editor() : nullptr;
    }
    // Pausing comes first so that a playing source cannot move on from the position just set.
    void At(TEditPlaylistItemForm& form, TTimeValue position) {
        form.SourceControl()->Pause();
        form.SourceControl()->SetPosition(position);
        Settle();
    }
    // Reads the dialog's working item, the object that the editor's buttons and commands change.
    static TTimeValue Cue(TEditPlaylistItemForm& form, TCuePositionType type) {
        return form.WorkingItem()->GetCuePosition(type);
    }
    // Gives the middle of the marker's row. The default x of 60 lies left of the first button,
    // which starts at 150, so a click there hits the row itself. The marker must be shown in this
    // view, since RowTop gives -1 for one that is not.
    static QPoint RowPoint(TCueMarkerTreeView& view, TCuePositionType type, int x = 60) {
        return QPoint(x, view.RowTop(type) + TCueMarkerTreeView::kRowHeight / 2);
    }
};

TEST_F(CueEditorTest, PFLCommandsActOnTheWorkingItemAndTheSource) {
    TEditPlaylistItemForm* form = OpenCueing();
    ASSERT_TRUE(EditorOf(*form));
    TRef<ISourceControl> control = form->SourceControl();
    // One command with its preparation and its check. The preparation runs after the common reset,
    // so it can override what the reset has set.
    struct TCase {
        const char* command;
        std::function<void()> before;
        std::function<void()> check;
    };
    auto cue = [&](TCuePositionType type, TTimeValue value) { form->WorkingItem()->SetCuePosition(type, value); };
    // Type and value are copied because the returned check runs long after this call has ended;
    // the captured references point to locals of the test, which outlive the table.
    auto expectCue = [&](TCuePositionType type, TTimeValue value) {
        return [&, type, value] { EXPECT_NEAR(Cue(*form, type), value, 1e-9); };
    };
    auto expectPlaying = [&](TTimeValue from) {
        return [&, from] {
            EXPECT_EQ(control->GetState(), scsPlaying);
            // The source runs on the manual clock, so the position stays at the starting point and
            // 2 ms of tolerance is enough.
            EXPECT_NEAR(control->GetPosition(), from, 0.002);
        };
    };
    // Each case starts paused at 12.0 s in a 30 s file. A step is 0.01 s and is held within the
    // file: 0.005 minus a step gives 0.0, and 29.995 plus a step gives 30.0. Testing the cue out
    // starts 2 s before it, so 20.0 plays from 18.0, while 1.5 would fall below zero and plays
    // from 0.0. Testing the hook in starts on the marker itself. Jumps are in milliseconds, so
    // -5000 leads to 7.0 and 5 to 12.005. END MON starts 10 s before the end.
    const std::vector<TCase> cases = {
        {"PFL CUEIN SET", [] {}, expectCue(ptCueIn, 12.0)},
        {"PFL CUEIN MINUS", [&] { cue(ptCueIn, 0.005); }, expectCue(ptCueIn, 0.0)},
        {"PFL FADEOUT PLUS", [&] { cue(ptFadeOut, 29.995); }, expectCue(ptFadeOut, 30.0)},
        {"PFL STARTNEXT PLUS", [&] { cue(ptStartNext, 10.0); }, expectCue(ptStartNext, 10.01)},
        {"PFL CUEOUT TEST", [&] { cue(ptCueOut, 1.5); }, expectPlaying(0.0)},
        {"PFL CUEOUT TEST", [&] { cue(ptCueOut, 20.0); }, expectPlaying(18.0)},
        {"PFL HOOKIN TEST", [&] { cue(ptHookIn, 4.25); }, expectPlaying(4.25)},
        {"PFL JUMP -5000", [] {}, expectPlaying(7.0)},
        {"PFL JUMP 5", [] {}, expectPlaying(12.005)},
        {"PFL RAMP1 DELETE", [&] { cue(ptRamp1, 3.0); }, expectCue(ptRamp1, 0.0)},
        {"PFL PLAY", [] {}, expectPlaying(12.0)},
        {"PFL PAUSE", [&] { control->Play(); }, [&] { EXPECT_EQ(control->GetState(), scsPaused); }},
        {"PFL 0", [] {}, [&] { EXPECT_NEAR(control->GetPosition(), 0.0, 0.002); }},
        {"PFL END MON", [] {}, expectPlaying(20.0)},
        {"PFL FOO SET", [&] { cue(ptCueIn, 1.0); }, [&] {
             // An unknown marker name must change neither a cue nor the playback, so both are
             // checked.
             EXPECT_EQ(Cue(*form, ptCueIn), 1.0);
             EXPECT_EQ(control->GetState(), scsPaused);
         }},
        {"PFL CUEIN FOO", [&] { cue(ptCueIn, 1.0); }, expectCue(ptCueIn, 1.0)},
        {"PFL JUMP x", [] {}, [&] {
             // A jump whose argument is no number leaves the source paused where the reset put it.
             EXPECT_EQ(control->GetState(), scsPaused);
             EXPECT_NEAR(control->GetPosition(), 12.0, 0.002);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        // The cases share one working item, so a cue left over from one command would otherwise
        // shape the result of the next.
        for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t)
            form->WorkingItem()->SetCuePosition(static_cast<TCuePositionType>(t), 0);
        // This must come before the preparation: the case for PFL PAUSE starts the source there,
        // and pausing it afterwards would make that case pass without the command.
        At(*form, 12.0);
        c.before();
        Execute(c.command);
        c.check();
    }
}

TEST_F(CueEditorTest, OneCommandActsInEveryOpenEditor) {
    TEditPlaylistItemForm* first = OpenCueing(30.0, "first");
    TEditPlaylistItemForm* second = OpenCueing(40.0, "second");
    At(*first, 3.0);
    At(*second, 5.0);
    // The command names no editor, and each open one answers with the position of its own source:
    // 3.0 in the first and 5.0 in the second.
    Execute("PFL CUEIN SET");
    EXPECT_EQ(Cue(*first, ptCueIn), 3.0);
    EXPECT_EQ(Cue(*second, ptCueIn), 5.0);
}

TEST_F(CueEditorTest, TheStepFollowsShiftAndCtrlWithCtrlWinning) {
    TEditPlaylistItemForm* form = OpenCueing();
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    TCueButton* minus = editor->AllMarkers->Button(ptStartNext, cbkMinus);
    ASSERT_TRUE(minus && minus->isVisible());
    // From 10.0 the plain step of 0.01 gives 9.99, Shift steps by 0.1 to 9.9 and Ctrl by 1 to 9.0.
    // With both keys held the result is 9.0 again, so Ctrl decides.
    const std::pair<Qt::KeyboardModifiers, double> cases[] = {
        {Qt::NoModifier, 9.99},
        {Qt::ShiftModifier, 9.9},
        {Qt::ControlModifier, 9.0},
        {Qt::ControlModifier | Qt::ShiftModifier, 9.0},
    };
    for (const auto& [modifiers, expected] : cases) {
        // The cue goes back to 10.0 before each click, otherwise the steps would add up over the
        // cases.
        form->WorkingItem()->SetCuePosition(ptStartNext, 10.0);
        QTest::mouseClick(minus, Qt::LeftButton, modifiers);
        EXPECT_NEAR(Cue(*form, ptStartNext), expected, 1e-9) << modifiers.toInt();
    }
    // Clicking a button also selects the row it belongs to.
    EXPECT_EQ(editor->AllMarkers->Selected(), ptStartNext);
}

TEST_F(CueEditorTest, SetTakesThePositionAtThePress) {
    TEditPlaylistItemForm* form = OpenCueing();
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    At(*form, 6.5);
    TCueButton* set = editor->AllMarkers->Button(ptHookOut, cbkSet);
    // Press and release are sent separately so that the cue and the colour can be checked while
    // the button is still down.
    QTest::mousePress(set, Qt::LeftButton);
    EXPECT_EQ(Cue(*form, ptHookOut), 6.5) << "set before the release";
    // The held button is sky blue.
    const QImage held = set->grab().toImage();
    EXPECT_EQ(held.pixelColor(set->width() / 4, set->height() / 4), QColor("#A6CAF0"));
    QTest::mouseRelease(set, Qt::LeftButton);
    // The same pixel must lose the colour on release, which ties the sky blue to the held state.
    EXPECT_NE(set->grab().toImage().pixelColor(set->width() / 4, set->height() / 4), QColor("#A6CAF0"));
}

TEST_F(CueEditorTest, WheelAndDoubleClickOnTheRows) {
    TEditPlaylistItemForm* form = OpenCueing();
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    TCueMarkerTreeView& view = *editor->AllMarkers;
    form->WorkingItem()->SetCuePosition(ptOutro, 8.0);
    view.Select(ptOutro);
    // The focus is moved away on purpose: the wheel has to work on the selected row although the
    // list does not have the focus.
    editor->btnPlay->setFocus();
    ASSERT_FALSE(view.hasFocus());
    const QPoint point = RowPoint(view, ptOutro);
    // An angle delta of 120 is one notch of a usual wheel. It raises the cue by one plain step,
    // from 8.0 to 8.01.
    QWheelEvent up(point, view.mapToGlobal(point), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    EXPECT_NEAR(Cue(*form, ptOutro), 8.01, 1e-9);

    // The source is parked far from the cue, so a position of 8.01 can come from the double click
    // alone.
    At(*form, 1.0);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 8.01, 0.002);
}

TEST_F(CueEditorTest, ShiftDoubleClickAsksForTheValueAndATypingSlipChangesNothing) {
    TEditPlaylistItemForm* form = OpenCueing();
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    TCueMarkerTreeView& view = *editor->AllMarkers;
    form->WorkingItem()->SetCuePosition(ptCueIn, 2.25);
    // The cases run in order on the same cue, so the expected value of a rejected input is the one
    // left by the case before it.
    struct TCase {
        const char* typed;
        TTimeValue expected;
        const char* message; // the error box, if any
    };
    // The cue goes from 2.25 to 5.5, stays there for "abc" and for the empty text, and ends at
    // 0.0. Empty input is an error and does not count as zero.
    const TCase cases[] = {
        {"0:05.5", 5.5, nullptr},
        {"abc", 5.5, "\"abc\" is not a valid time."},
        {"", 5.5, "\"\" is not a valid time."},
        {"0", 0.0, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string label, initial, boxText;
        // The answer is queued before the double click because that call returns only after the
        // dialog has closed. The references to the locals of this round therefore stay valid.
        WhenIdle([&] {
            auto* dialog = qobject_cast<QInputDialog*>(WaitForModal());
            ASSERT_TRUE(dialog);
            label = FromQString(dialog->labelText());
            initial = FromQString(dialog->textValue());
            // The error box appears after the input has been accepted, so its answer must be
            // queued before accept() is called.
            if (c.message)
                WhenIdle([&] { boxText = AnswerBox(WaitForModal(), 0).text; });
            dialog->setTextValue(QString::fromUtf8(c.typed));
            dialog->accept();
        });
        // The old value is read before the click, since the dialog has to open with it and may
        // change it by the time of the check.
        const TTimeValue before = Cue(*form, ptCueIn);
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, ptCueIn));
        EXPECT_EQ(label, "Enter new value for Cue In:");
        EXPECT_EQ(initial, FormatTimeValue("hh:n!n:ss.zzz", true, before));
        EXPECT_NEAR(Cue(*form, ptCueIn), c.expected, 1e-9);
        // With a valid input no box is answered and the text stays empty.
        EXPECT_EQ(boxText, c.message ? c.message : "");
    }
}

TEST_F(CueEditorTest, AutoIsOfferedInThreeRowsAndNeedsAnEngine) {
    // The round without an engine has to come first, because the class registered in the second
    // round stays in the factory.
    for (bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "with an engine" : "without an engine");
        if (engine)
            factory->RegisterClass(IAutoCueEngine::IID, GetFactoryClass(TBassAutoCueEngine::Class()), 0);
        TEditPlaylistItemForm* form = OpenCueing(30.0, engine ? "auto1" : "auto0");
        TBaseCueEditorForm* editor = EditorOf(*form);
        ASSERT_TRUE(editor);
        // An engine alone is not enough: the item must also be capable of auto cueing for the
        // buttons to be enabled.
        const bool canAuto = form->WorkingItem()->GetCapabilities().Contains(picAutoCue);
        for (size_t t = 0; t < EnumCount<TCuePositionType>(); ++t) {
            const auto type = static_cast<TCuePositionType>(t);
            // Button() gives null for a kind the row does not offer, which differs from a button
            // that is there but disabled.
            TCueButton* button = editor->AllMarkers->Button(type, cbkAuto);
            const bool offered = type == ptCueIn || type == ptFadeOut || type == ptCueOut;
            EXPECT_EQ(button != nullptr, offered) << t;
            if (button) {
                EXPECT_EQ(button->isEnabled(), engine && canAuto) << t;
            }
        }
        // The dialog is closed so that the next round opens its own with the engine already
        // registered.
        delete form;
    }
}

TEST_F(CueEditorTest, FavouritesTabAndTopPanelHeight) {
    TRef<IConfiguration> config = instance->GetConfig();
    {
        // With no favourites configured the first tab is hidden and the full marker list is the
        // current one.
        TEditPlaylistItemForm* form = OpenCueing(30.0, "tabs0");
        TBaseCueEditorForm* editor = EditorOf(*form);
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->pcMain->isTabVisible(0));
        EXPECT_TRUE(editor->pcMain->isTabVisible(1));
        EXPECT_EQ(FromQString(editor->pcMain->tabText(1)), "Markers");
        EXPECT_EQ(editor->pcMain->currentIndex(), 1);
        // The height is read while the panel still exists, as the next line destroys it with the
        // dialog.
        const int height = editor->pnlTop->height();
        delete form;
        // The height has been stored by the time the dialog is gone. The default of -1 cannot be
        // mistaken for a real height, so a missing entry fails.
        EXPECT_EQ(config->ReadInteger("preferences", "CueEditor", "TopPanelHeight", -1), height);
    }
    // The setting is written before the second dialog opens, which then shows both tabs.
    config->WriteString("gui", "CueEditor", "FavoriteMarkers", "CueIn,FadeOut");
    TEditPlaylistItemForm* form = OpenCueing(30.0, "tabs1");
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->pcMain->isTabVisible(0));
    EXPECT_TRUE(editor->pcMain->isTabVisible(1));
    TCueMarkerTreeView& favorites = *editor->FavoriteMarkers;
    // The configured markers take the rows from the top without gaps: CueIn at 0 and FadeOut one
    // row height below. A marker that is not a favourite has no row and reports -1.
    EXPECT_EQ(favorites.RowTop(ptCueIn), 0);
    EXPECT_EQ(favorites.RowTop(ptFadeOut), TCueMarkerTreeView::kRowHeight);
    EXPECT_EQ(favorites.RowTop(ptRamp1), -1);
    // The button object exists even for a marker without a row; it is merely hidden.
    EXPECT_EQ(favorites.Button(ptRamp1, cbkSet)->isVisible(), false);
}

TEST_F(CueEditorTest, MarkerRowsShowTheCategoryColours) {
    TEditPlaylistItemForm* form = OpenCueing();
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    TCueMarkerTreeView& view = *editor->AllMarkers;
    const QImage image = view.grab().toImage();
    const std::pair<TCuePositionType, const char*> cases[] = {
        {ptCueIn, "#00FF00"}, {ptCueOut, "#FF0000"}, {ptFadeOut, "#A6CAF0"}, {ptRamp2, "#FFFF00"}};
    // The sample at x 16 and 17 pixels below the row's top falls inside the coloured square.
    for (const auto& [type, color] : cases)
        EXPECT_EQ(image.pixelColor(16, view.RowTop(type) + 17).name(QColor::HexRgb).toUpper(), color) << type;
    // The frame around the square is black.
    EXPECT_EQ(image.pixelColor(2, view.RowTop(ptCueIn) + 17), QColor(Qt::black));
    // Buttons sit where the geometry puts them.
    EXPECT_EQ(view.Button(ptCueIn, cbkMinus)->geometry().left(), 150);
    // Minus, Plus and Auto keep a fixed distance from the left edge.
    EXPECT_EQ(view.Button(ptCueIn, cbkPlus)->geometry().left(), 322);
    EXPECT_EQ(view.Button(ptCueIn, cbkAuto)->geometry().left(), 374);
    // Set, Delete and Test are measured from the right edge and move with the width: in a view 800
    // pixels wide they would start at 556, 648 and 680.
    EXPECT_EQ(view.Button(ptCueIn, cbkSet)->geometry().left(), view.width() - 244);
    EXPECT_EQ(view.Button(ptCueIn, cbkDelete)->geometry().left(), view.width() - 152);
    EXPECT_EQ(view.Button(ptCueIn, cbkTest)->geometry().left(), view.width() - 120);
}

TEST_F(CueEditorTest, AnEditorWithoutAHostLogsThatItHasNoControl) {
    // The form is created by class name and without a parent, so there is no dialog that could
    // supply a source control.
    auto formClass = Supports<IInstanceFormClass>(TKnownClasses::Create("TTextCueEditorForm"));
    ASSERT_TRUE(formClass);
    std::unique_ptr<TBaseInstanceForm> form(formClass->CreateForm(nullptr, Inst()));
    auto* editor = dynamic_cast<TTextCueEditorForm*>(form.get());
    ASSERT_TRUE(editor);
    editor->LoadCueData(SilenceItem(20));
    // The failure of a command ends up in the log and does not reach the caller, unlike the direct
    // PlayClick() below, which throws.
    Execute("PFL PLAY");
    bool logged = false;
    // The whole log is searched, since other entries may stand before or after this one.
    for (const auto& entry : instance->Logger().Entries())
        logged |= entry.message == "Unable to get PFL source control";
    EXPECT_TRUE(logged);
    EXPECT_THROW(editor->PlayClick(), EMessage);
}

TEST_F(CueEditorTest, TheTextEditorsTrackBarSeeksInWholeSeconds) {
    // The odd length makes rounding visible in both directions between the bar and the source.
    TEditPlaylistItemForm* form = OpenCueing(30.7, "track");
    auto* editor = dynamic_cast<TTextCueEditorForm*>(EditorOf(*form));
    ASSERT_TRUE(editor) << "the text editor without the graphical cueing module";
    At(*form, 10.0);
    // The tick is called directly, so the test does not wait for a timer. The bar shows the
    // position in thousandths of the length: 10.0 of 30.7 s is 325.7, rounded to 326.
    editor->TimerTick();
    EXPECT_EQ(editor->tbPlaybackPosition->value(), 326);
    // Half of 30.7 s is 15.35 s, and the seek goes to the whole second, 15.0.
    editor->tbPlaybackPosition->setValue(500);
    EXPECT_NEAR(form->SourceControl()->GetPosition(), 15.0, 0.002);
}

TEST_F(CueEditorTest, TheGraphicalEditorIsChosenWithItsModuleAndZoomsByCommand) {
    // The module must be initialized before the dialog opens, as the graphical editor is among the
    // registered classes by then and is the one chosen.
    auto module = New<TGraphicalCueingModule>(Inst());
    module->Initialize();
    const TFactoryClassList editors = factory->GetClasses(kCueEditorFormCategoryID);
    std::vector<std::string> ids;
    for (const auto& c : editors)
        ids.push_back(c->GetClassID());
    EXPECT_EQ(ids, (std::vector<std::string>{"TTextCueEditorForm", "TGraphicalCueEditorForm"}));
    TEditPlaylistItemForm* form = OpenCueing();
    auto* editor = dynamic_cast<TGraphicalCueEditorForm*>(EditorOf(*form));
    ASSERT_TRUE(editor);
    TWaveformDisplay& waveform = *editor->Waveform();
    // Each step doubles the zoom, so 4096 is reached from 1 in twelve steps. The thirteenth checks
    // that it stops there, and one step out gives 2048.
    for (int i = 0; i < 13; ++i)
        Execute("CUEEDITOR ZOOM IN");
    EXPECT_EQ(waveform.Zoom(), 4096);
    Execute("CUEEDITOR ZOOM OUT");
    EXPECT_EQ(waveform.Zoom(), 2048);
    Execute("CUEEDITOR ZOOM OUT FULL");
    EXPECT_EQ(waveform.Zoom(), 1);

    // A click on a cue line selects its row in both lists; the list offers it to a drop.
    form->WorkingItem()->SetCuePosition(ptCueIn, 10.0);
    // Another marker is selected first, so that the selection of CueIn afterwards must come from
    // the click.
    editor->SelectPositionType(ptOutro);
    Settle();
    waveform.setFocus();
    const QRect wave = waveform.WaveRect();
    // TimeToPixel() counts from the left edge of the wave area, so that edge is added to get a
    // point in the widget.
    QTest::mouseClick(&waveform, Qt::LeftButton, Qt::NoModifier,
                      QPoint(wave.left() + waveform.TimeToPixel(10.0), wave.center().y()));
    EXPECT_EQ(editor->AllMarkers->Selected(), ptCueIn);
    // Starts with a different marker, so a call that leaves the argument unwritten would be
    // noticed.
    TCuePositionType offered = ptAnchor;
    EXPECT_TRUE(editor->AllMarkers->GetSelectedPositionType(offered));
    EXPECT_EQ(offered, ptCueIn);
    EXPECT_NEAR(Cue(*form, ptCueIn), 10.0, 0.5) << "a click without a move leaves the cue where it was";
    // The form is destroyed before the module is released, because its editor came with that
    // module.
    delete form;
    module = nullptr;
}

TEST_F(CueEditorTest, ExportsWriteTheItemWhilePreListeningGoesOn) {
    // lame is needed for the MP3 file and mid3v2 to read the tag back independently of the
    // program's own code.
    KESTROVA_REQUIRE_TOOLS("lame", "mid3v2");
    const std::string mp3 = MakeMP3("exported", 20);
    TEditPlaylistItemForm* form = Open(FileItem(mp3, 20), TEditPlaylistItemForm::emExtraPFL);
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    TRef<ISourceControl> control = form->SourceControl();
    At(*form, 12.0);
    // The source is playing while the file is exported, which is the situation under test.
    control->Play();
    // This descriptor stays open across the export and remembers the first 4096 bytes as they
    // were.
    const int reader = ::open(mp3.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string before(4096, '\0');
    ASSERT_EQ(::read(reader, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    form->WorkingItem()->SetCuePosition(ptCueIn, 7.25);
    // A tag that no longer fits its padding forces the audio data to move, so the export cannot
    // just overwrite the tag in place.
    form->WorkingItem()->SetTitle("A title long enough to make the tag grow beyond its padding");
    ASSERT_TRUE(editor->btnExportTag->isEnabled());
    editor->btnExportTag->click();
    Settle();
    // The control must be the same object and still playing, so the export neither replaced nor
    // stopped it.
    EXPECT_EQ(form->SourceControl().get(), control.get());
    EXPECT_EQ(control->GetState(), scsPlaying);
    // A reader opened before the export reads the bytes of the file it opened.
    std::string again(4096, '\0');
    // The first read moved the file offset, so pread() goes back to offset 0 explicitly. An open
    // descriptor keeps seeing the old file when a new one takes over its name, whereas overwriting
    // in place would change these bytes.
    ASSERT_EQ(::pread(reader, again.data(), again.size(), 0), static_cast<ssize_t>(again.size()));
    ::close(reader);
    EXPECT_EQ(again, before);
    // mutagen's own lister reads the frame.
    const std::string frame = RunTool("mid3v2 -l '" + mp3 + "'").output;
    EXPECT_NE(frame.find("TXXX=Kestrova="), std::string::npos) << frame;
    // The position is written in seconds with three decimals, so 7.25 becomes 7.250.
    EXPECT_NE(frame.find("Type=\"CueIn\" Position=\"7.250\""), std::string::npos) << frame;

    editor->btnExportKMD->click();
    // The extension is appended to the complete file name and does not replace the old one.
    EXPECT_TRUE(std::filesystem::exists(mp3 + ".kmd"));
    EXPECT_FALSE(editor->btnExportDatabase->isEnabled()) << "the item has no database";
}

TEST_F(CueEditorTest, TheEditorsFirstPlayMakesThePropertiesDialogCreateItsControl) {
    // Opened without the extra PFL mode, so the dialog starts with no source control.
    TEditPlaylistItemForm* form = Open(FileItem(MakeWav("host", 30), 30));
    EXPECT_FALSE(form->SourceControl()) << "a properties dialog pre-listens only when asked";
    Execute("PFL PLAY");
    ASSERT_TRUE(form->SourceControl());
    EXPECT_EQ(form->SourceControl()->GetState(), scsPlaying);
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    // Editor and dialog must share one control, otherwise each would steer a source of its own.
    EXPECT_EQ(editor->HeldSourceControl().get(), form->SourceControl().get());
}

// Two track markers (at 83.25 s and 10 s) in the working item's cue data.
void CueEditorAddTracks(const TInstanceRef& instance, const TRef<IPlaylistItem>& item) {
    // The later position is added first, so a list that merely kept the order of insertion would
    // fail the check of the sorted rows.
    for (TTimeValue position : {83.25, 10.0}) {
        auto track = New<TTrackCueDataItem>(instance, position);
        track->SetTitle("Track at " + std::to_string(position));
        item->GetCueData()->Add(IBaseList::TItem(track.get()));
    }
}

TEST_F(CueEditorTest, CueDataAreListedByTimeAndATrackIsEditedInItsForm) {
    TEditPlaylistItemForm* form = OpenCueing(120.0, "tracks");
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    CueEditorAddTracks(Inst(), form->WorkingItem());
    // The tracks were added directly to the item, so the editor's list gets time to follow before
    // its model is read.
    Settle();
    QAbstractItemModel* model = editor->CueDataEditor->View().model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(FromQString(model->index(0, 0).data().toString()), "00:00:10.000");
    EXPECT_EQ(FromQString(model->index(1, 0).data().toString()), "00:01:23.250");
    EXPECT_EQ(FromQString(model->headerData(0, Qt::Horizontal).toString()), "Time");

    TRef<ICueDataItem> track;
    // The track is looked up by its position, because the order inside the cue data is not what
    // the sorted view shows.
    for (int32_t i = 0; i < form->WorkingItem()->GetCueData()->GetCount(); ++i)
        if (std::abs(form->WorkingItem()->GetCueData()->GetItem(i)->GetPosition() - 83.25) < 1e-9)
            track = form->WorkingItem()->GetCueData()->GetItem(i);
    ASSERT_TRUE(track);
    std::unique_ptr<TTrackCueDataItemConfigForm> dialog(RunFormCreate(
        new TTrackCueDataItemConfigForm(nullptr, Inst(), TRef<IInterface>(track.get()), nullptr)));
    dialog->LoadConfig();
    // The position is split over two fields: 83.25 s shows as 1 minute 23 seconds, with 250 in the
    // milliseconds.
    EXPECT_EQ(dialog->dtpPosition->time(), QTime(0, 1, 23));
    EXPECT_EQ(FromQString(dialog->edMilliseconds->text()), "250");
    dialog->dtpPosition->setTime(QTime(0, 2, 0));
    // Small values are padded to three digits, so 5 reads "005". Together with the two minutes it
    // is saved as 120.005 s.
    dialog->udMilliseconds->setValue(5);
    EXPECT_EQ(FromQString(dialog->edMilliseconds->text()), "005");
    dialog->edTitle->setText("New title");
    // One artist per line; after saving, the two lines are joined with a slash.
    dialog->memArtists->setPlainText("One\nTwo");
    dialog->SaveConfig();
    EXPECT_NEAR(track->GetPosition(), 120.005, 1e-9);
    auto edited = Supports<ITrackCueDataItem>(track);
    EXPECT_EQ(edited->GetTitle(), "New title");
    EXPECT_EQ(edited->GetArtistsString(), "One/Two");
    // For the same track the specialised form returns a higher number than the general one.
    EXPECT_EQ(TBaseCueDataItemConfigForm::SupportsObject(TRef<IInterface>(track.get())), 1);
    EXPECT_EQ(TTrackCueDataItemConfigForm::SupportsObject(TRef<IInterface>(track.get())), 2);
}

TEST_F(CueEditorTest, ACueSheetImportAsksBeforeItReplacesTracks) {
    const std::string sheet = folder.File("album.cue");
    WriteFileBytes(sheet, "FILE \"album.wav\" WAVE\r\n"
                          "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
                          "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 01 01:00:00\r\n"
                          "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 01 02:00:00\r\n");
    TEditPlaylistItemForm* form = OpenCueing(200.0, "album");
    TBaseCueEditorForm* editor = EditorOf(*form);
    ASSERT_TRUE(editor);
    // The answer, the button that gives it and the number of tracks expected afterwards.
    struct TCase {
        const char* answer;
        int button; // -1: the close box
        int32_t count;
    };
    // Two tracks exist and the sheet brings three. Yes replaces them and leaves 3, No keeps them
    // and adds up to 5. Cancel and the close box import nothing, so 2 remain.
    for (const TCase& c : {TCase{"Yes", 0, 3}, TCase{"No", 1, 5}, TCase{"Cancel", 2, 2}, TCase{"close box", -1, 2}}) {
        SCOPED_TRACE(c.answer);
        TRef<ICueData> data = form->WorkingItem()->GetCueData();
        // Each round starts again from the same two tracks, since an earlier answer may have left
        // three or five.
        data->Clear();
        CueEditorAddTracks(Inst(), form->WorkingItem());
        TAnsweredBox box;
        WhenIdle([&] { box = AnswerBox(WaitForModal(), c.button); });
        editor->CueDataEditor->ImportCueSheet(sheet);
        EXPECT_EQ(box.text, "Replace existing track markers?");
        EXPECT_EQ(box.caption, "Confirmation");
        EXPECT_EQ(data->GetCount(), c.count);
    }
}

// The graphical editor over the real peak analyzer and a real peak cache in the root folder.
class CueEditorWaveformTest : public CueEditorTest {
protected:
    // The module is initialized and then handed to the instance in a module list, and the peak
    // analyzer is registered, before a test opens a dialog.
    void SetUp() override {
        CueEditorTest::SetUp();
        KESTROVA_REQUIRE_TOOL("sqlite3");
        module = New<TGraphicalCueingModule>(Inst());
        module->Initialize();
        auto modules = MakeRef<TModuleList>();
        modules->Add(TRef<IModule>(module.get()));
        instance->SetModules(TRef<IModuleList>(modules.get()));
        factory->RegisterClass(IPeakAnalyzer::IID, GetFactoryClass(TBassPeakAnalyzer::Class()), 0);
    }
    // Undone in reverse: the instance lets go of the module list first, then the fixture drops its
    // own reference, and the base class comes last.
    void TearDown() override {
        instance->SetModules(nullptr);
        module = nullptr;
        CueEditorTest::TearDown();
    }
    // 240 s of an 8 kHz sine at the level, its modification time at that local time.
    void MakeSine(double level, const std::string& modified) {
        // The level sets the height of the peaks, so two files of equal length can be told apart
        // by their cached values.
        ASSERT_EQ(RunTool("sox -n -r 8000 -c 1 -b 16 '" + wav + "' synth 240 sine 440 vol " + std::to_string(level) +
                          " 2>&1").exitCode, 0);
        // The modification time is set explicitly, because the tests depend on whether the file
        // counts as changed.
        ASSERT_EQ(RunTool("touch -d '" + modified + "' '" + wav + "'").exitCode, 0);
    }
    // A properties dialog on its Cue Editor page, 800 pixels of waveform.
    TGraphicalCueEditorForm* OpenWaveform(TEditPlaylistItemForm*& form) {
        form = Open(FileItem(wav, 240));
        // The page is found by its caption and does not depend on the order of the tabs.
        for (int i = 0; i < form->pcMain->count(); ++i)
            if (FromQString(form->pcMain->tabText(i)) == "Cue Editor")
                form->pcMain->setCurrentIndex(i);
        auto* editor = dynamic_cast<TGraphicalCueEditorForm*>(EditorOf(*form));
        if (!editor)
            return nullptr;
        // The form grows by what the waveform lacks: with 700 pixels of waveform it becomes 100
        // wider. The fixed width makes pictures from separate dialogs comparable.
        form->resize(form->width() + 800 - editor->Waveform()->WaveRect().width(), 640);
        Settle();
        return editor;
    }
    // Waits (in the event loop, up to a minute) until the waveform shows final peaks.
    static bool WaitForPeaks(TWaveformDisplay& waveform) {
        // Uses real time, since the analysis takes real time and the test clock moves only when
        // told to.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            waveform.repaint();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // An analyzer must exist as well, otherwise a waveform that has not started yet would
            // pass for a finished one.
            if (waveform.Analyzer() && !waveform.IsBusy())
                return true;
        }
        return false;
    }
    // Asks the database through the sqlite3 tool, independently of the module. The output ends
    // with a line break, hence "1\n" in the comparisons.
    std::string Rows() {
        return RunTool("sqlite3 '" + folder.File("peakdata.db") + "' \"SELECT count(*) FROM peakdata WHERE url='file://" +
                       wav + "' AND level=0\"").output;
    }
    // Gives the highest cached value of the first block at level 0, or -1 if there is none, which
    // fails the comparisons made with it.
    float CachedPeak() {
        TPeakData data{};
        if (!module->ReadPeakData("file://" + wav, 0, 0, TDateTime(), data))
            return -1;
        return *std::max_element(data.begin(), data.end());
    }

    TRef<TGraphicalCueingModule> module;
    // Set while the fixture is constructed, so the folder must be usable before SetUp() runs.
    std::string wav = folder.File("long.wav");
};

TEST_F(CueEditorWaveformTest, TheSecondShowComesFromTheCacheAndAChangedFileIsAnalysedAgain) {
    MakeSine(0.3, "2026-03-02 07:59:00");
    TEditPlaylistItemForm* form = nullptr;
    TGraphicalCueEditorForm* editor = OpenWaveform(form);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitForPeaks(*editor->Waveform()));
    EXPECT_EQ(Rows(), "1\n");
    const QImage first = editor->Waveform()->grab().toImage();
    SaveGrab(*form, "cue_editor.png");
    // The dialog is deleted before the next one opens, so the second show cannot draw on the first
    // one's analyzer.
    delete form;

    editor = OpenWaveform(form);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitForPeaks(*editor->Waveform()));
    // An analyzer object exists here too, but its state shows that the peaks did not come from the
    // sound file.
    EXPECT_EQ(editor->Waveform()->Analyzer()->GetState(), pasUninitialized) << "the file was never opened";
    EXPECT_EQ(editor->Waveform()->grab().toImage(), first);
    delete form;

    const float quiet = CachedPeak();
    EXPECT_NEAR(quiet, 0.3f, 0.02f);
    clock.Advance(60 * 1000);
    // The louder file is dated one minute after the advanced test clock, later than any time that
    // clock has shown before, so the cached peaks no longer fit it.
    MakeSine(0.9, FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", clock.Now() + TimeValueToDateTime(60)));
    editor = OpenWaveform(form);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitForPeaks(*editor->Waveform()));
    EXPECT_NE(editor->Waveform()->Analyzer()->GetState(), pasUninitialized) << "analysed again";
    EXPECT_NE(editor->Waveform()->grab().toImage(), first);

    // Reload deletes the url's rows, and the new analysis writes them anew.
    editor->ReloadClick();
    // Checked before events run again, so the new analysis has not yet written its row.
    EXPECT_EQ(Rows(), "0\n");
    ASSERT_TRUE(WaitForPeaks(*editor->Waveform()));
    EXPECT_EQ(Rows(), "1\n");
    // The level rose from 0.3 to 0.9, so a margin of 0.3 separates the new peaks clearly from the
    // old ones.
    EXPECT_GT(CachedPeak(), quiet + 0.3f);
}

} // namespace
} // namespace kestrova::test
