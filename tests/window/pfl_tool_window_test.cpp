// The PFL player window on the test device as "PFLScreenObject": drops from the program's views
// and from other programs, the buttons, the per-mille slider and the time text.

#include "tool_window_fixture.h"

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "gui/views/drag_data_provider.h"
#include "playout/source_control.h"
#include "window/pfl_tool_window_form.h"

#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

namespace kestrova::test {
namespace {

// Drives the PFL window through drops, Load, clicks and slider moves, and judges the result by its
// SourceControl, its widgets and the calls recorded by pflDevice. SetUp declares the output and
// assigns it to TEST:2 before a test asks for the window. Window() then shows the form with its
// timer stopped, so a test that checks the running position calls timPFLTimer itself. Drops are
// followed by a wait on the clock before the loaded source is inspected, while tests that use Load
// look at it directly.
class PFLToolWindowTest : public ToolWindowFixture {
protected:
    void SetUp() override {
        ToolWindowFixture::SetUp();
        // The output the core GUI module declares, on the fixture's PFL device.
        deviceConfig->AddNode(adtPlayback, "PFLScreenObject", "PFL", "PFL\\PFL Player Screen Object",
                              IPlaybackDevice::IID, true);
        // The assignment names the node added just above, so the node has to be declared first.
        deviceConfig->SetSingleAssignment(adtPlayback, "PFLScreenObject", "TEST:2");
    }

    // The exposure check is an EXPECT because the function returns a reference, and ASSERT macros
    // work only in functions returning void.
    TPFLToolWindowForm& Window() {
        auto& window = WindowOf<TPFLToolWindowForm>("Type=PFLPlayer\n");
        window.timPFL->stop(); // the tests tick on the manual clock
        window.resize(300, 60);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }
    TRef<IPlaylist> Rows(int count) {
        TRef<IPlaylist> rows = factory->CreatePlaylist();
        // Titles count from 1 while list indexes count from 0: Rows(3) holds "row 1" to "row 3",
        // with "row 1" at index 0.
        for (int i = 0; i < count; ++i)
            rows->Add(IBaseList::TItem(Titled("row " + std::to_string(i + 1)).get()));
        return rows;
    }
};

TEST_F(PFLToolWindowTest, DropsFromTheProgramsViews) {
    TPFLToolWindowForm& window = Window();
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "Drag item here");
    EXPECT_FALSE(window.btnPFLStart->isEnabled());

    struct TPFLDropCase {
        int rows;
        Qt::KeyboardModifiers modifiers;
        std::string kind; // what was loaded
    };
    // The row count decides between a clone of the single item and a container; with three rows,
    // Shift turns the plain container into the hook one.
    const std::vector<TPFLDropCase> cases = {
        {1, Qt::NoModifier, "clone"},
        {3, Qt::NoModifier, "container"},
        {3, Qt::ShiftModifier, "hook"},
    };
    // The cases share one window, so the second and third drops also replace a source that is
    // already playing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TRef<IPlaylist> rows = Rows(c.rows);
        TToolWindowDragSource view(rows);
        ASSERT_TRUE(DropOnWindow(window, *view.MimeData(), c.modifiers));
        clock.WaitUntilSettled();
        ASSERT_TRUE(window.SourceControl());
        TRef<IPlaylistItem> loaded = window.SourceControl()->GetItem();
        EXPECT_TRUE(window.SourceControl()->IsPlaying());
        if (c.kind == "clone") {
            // A different pointer with the same title shows that a copy was loaded and not the
            // playlist's own item.
            EXPECT_NE(loaded.get(), rows->GetItem(0).get());
            EXPECT_EQ(loaded->GetTitle(), "row 1");
        } else {
            auto container = Supports<IContainerPlaylistItem>(loaded);
            ASSERT_TRUE(container);
            EXPECT_EQ(container->GetPlaylist()->GetCount(), 3);
            EXPECT_NE(container->GetPlaylist()->GetItem(0).get(), rows->GetItem(0).get());
            // The hook container is titled with the items' titles; a plain one "Container".
            EXPECT_EQ(loaded->GetTitle(),
                      c.kind == "hook" ? "row 1, row 2, row 3" : std::string("Container"));
        }
        EXPECT_TRUE(window.btnPFLStart->isChecked());
    }
}

TEST_F(PFLToolWindowTest, OneRowIsPlayedAsACloneBuiltOnceOnThePFLOutput) {
    TPFLToolWindowForm& window = Window();
    TRef<IPlaylist> rows = factory->CreatePlaylist();
    TRef<IFilePlaylistItem> file = factory->CreateFilePlaylistItem(folder.Path() + "/row.wav", {});
    file->SetTitle("file row");
    rows->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(file.get())));
    TToolWindowDragSource view(rows);
    ASSERT_TRUE(DropOnWindow(window, *view.MimeData()));
    clock.WaitUntilSettled();
    // Exactly one call means the drop built its source once; the ASSERT also guards the indexing
    // of Calls below.
    ASSERT_EQ(pflDevice->CallCount(), 1u);
    EXPECT_EQ(pflDevice->Calls[0].Operation, "File");
    EXPECT_EQ(pflDevice->Calls[0].Item->GetTitle(), "file row");
    EXPECT_NE(pflDevice->Calls[0].Item.get(), static_cast<IPlaylistItem*>(file.get())) << "a clone";
}

TEST_F(PFLToolWindowTest, AStreamPlaysButCannotBePositioned) {
    TPFLToolWindowForm& window = Window();
    TRef<IPlaylistItem> stream(New<TInfiniteStreamPlaylistItem>(Inst()).get());
    Supports<IURLPlaylistItem>(stream)->SetURL("http://127.0.0.1:9/stream");
    // Guards the premise: if the stream were cueable, the disabled slider and end monitor expected
    // below would prove nothing.
    ASSERT_FALSE(stream->IsCueable());
    window.Load(stream);
    EXPECT_EQ(pflDevice->Calls.at(0).Operation, "NetworkStream");
    ASSERT_TRUE(window.SourceControl());
    EXPECT_TRUE(window.SourceControl()->IsPlaying());
    // The window's own timer is stopped, so this tick stands for it and refreshes the time text
    // and the controls.
    window.timPFLTimer();
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "---");
    EXPECT_FALSE(window.tbPFLPosition->isEnabled());
    EXPECT_FALSE(window.btnPFLEndMon->isEnabled());
    EXPECT_TRUE(window.btnPFLPause->isEnabled());
}

TEST_F(PFLToolWindowTest, ACueableSourceOfNoDurationYetLeavesTheSliderAtItsStart) {
    // The hook has to be in place before Load, because the device builds the source during that
    // call. The fake reports a duration of 0.
    pflDevice->OnBuild = [](const TDeviceCall&) {
        return TRef<IAudioSource>(new TFakeAudioSource(0, "no duration yet"));
    };
    TPFLToolWindowForm& window = Window();
    window.Load(TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(
        factory->CreateFilePlaylistItem(folder.Path() + "/later.wav", {}).get())));
    ASSERT_TRUE(window.SourceControl());
    ASSERT_TRUE(window.SourceControl()->IsCueable());
    ASSERT_EQ(window.SourceControl()->GetDuration(), 0.0);
    // A per-mille position is a share of the duration, so a duration of 0 is the edge case this
    // tick has to survive, leaving the slider at 0.
    window.timPFLTimer();
    EXPECT_EQ(window.tbPFLPosition->value(), 0);
}

TEST_F(PFLToolWindowTest, RefusedDrags) {
    TPFLToolWindowForm& window = Window();
    // A playable item follows the break, so the refusal comes from the break standing first and
    // not from a list without playable items.
    TRef<IPlaylist> breakFirst = factory->CreatePlaylist();
    breakFirst->Add(IBaseList::TItem(factory->CreateBreakPlaylistItem().get()));
    breakFirst->Add(IBaseList::TItem(Titled("after").get()));
    TToolWindowDragSource view(breakFirst);
    EXPECT_FALSE(DropOnWindow(window, *view.MimeData()));
    TToolWindowDragSource empty(factory->CreatePlaylist());
    EXPECT_FALSE(DropOnWindow(window, *empty.MimeData()));
    EXPECT_FALSE(window.SourceControl());
}

TEST_F(PFLToolWindowTest, ASecondDropEndsTheFirstAndEjectEmptiesTheWindow) {
    TPFLToolWindowForm& window = Window();
    window.Load(Titled("first"));
    // Holding a reference keeps the first control alive after the window replaces it, so its
    // stopped state can still be read.
    TRef<ISourceControl> first = window.SourceControl();
    ASSERT_TRUE(first && first->IsPlaying());
    window.Load(Titled("second"));
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_NE(window.SourceControl().get(), first.get());
    window.btnPFLClose->click();
    EXPECT_FALSE(window.SourceControl());
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "Drag item here");
    for (QWidget* control : std::initializer_list<QWidget*>{window.btnPFLStart, window.btnPFLPause,
                                                            window.btnPFLEndMon, window.btnPFLClose,
                                                            window.tbPFLPosition})
        EXPECT_FALSE(control->isEnabled());
}

TEST_F(PFLToolWindowTest, SliderAndTimeFollowThePosition) {
    TPFLToolWindowForm& window = Window();
    window.Load(Titled("long", 60.4));
    ASSERT_TRUE(window.SourceControl());
    Advance(15000, 500);
    window.timPFLTimer();
    const TTimeValue position = window.SourceControl()->GetPosition();
    ASSERT_NEAR(position, 15.0, 0.01);
    EXPECT_EQ(window.tbPFLPosition->value(), 249);
    // The second figure is the time left, not the total: 60.4 - 15 leaves 45.4 seconds, shown as
    // 00:00:45.
    EXPECT_EQ(window.pnlPFLTime->text().toStdString(), "00:00:15 / 00:00:45");
    window.btnPFLPause->click();
    EXPECT_FALSE(window.SourceControl()->IsPlaying());
    // The full slider value of 1000 lands at 60.0 and not at 60.4, so the source still has a
    // little to play. It was paused just before, so the last check shows that moving the slider
    // resumes playback.
    window.tbPFLPosition->setValue(1000);
    EXPECT_NEAR(window.SourceControl()->GetPosition(), 60.0, 0.01);
    EXPECT_TRUE(window.SourceControl()->IsPlaying());
}

TEST_F(PFLToolWindowTest, AFileFromAnotherProgramPlays) {
    const std::string file = folder.Path() + "/outside.wav";
    // Makes a real two-second silent stereo file. Redirecting stderr puts the tool's error text
    // into made.output, which the next check prints on failure.
    auto made = RunTool("sox -n -r 44100 -c 2 " + ShellQuote(file) + " trim 0 2 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    TPFLToolWindowForm& window = Window();
    ASSERT_TRUE(window.DropTarget());
    QMimeData data;
    // The data carries only a file URL, with none of the program's own playlist data, as a drag
    // from a file manager would.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    ASSERT_TRUE(DropOnWindow(window, data));
    clock.WaitUntilSettled();
    ASSERT_TRUE(window.SourceControl());
    EXPECT_NE(window.SourceControl()->GetItem()->GetTitle().find("outside"), std::string::npos)
        << window.SourceControl()->GetItem()->GetTitle();
}

} // namespace
} // namespace kestrova::test
