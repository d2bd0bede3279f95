// The playlist window's look: the control bar's stored options and place, the button skins
// read from the skin file, the bar's pictures, and a grab of the window.

#include "playback_form_fixture.h"

#include "gui/icons/png_store.h"
#include "gui/qt_colors.h"
#include "gui/widgets/item_fillers.h"

#include <QImage>

#include <filesystem>

namespace kestrova::test {
namespace {

// The tests here write settings or skin files, build a new form and read the result from its
// options, skins, geometry or painted pixels. Form state alone would not show that a colour really
// reaches the screen, hence the helper that grabs a button.
class PlaybackFormLook : public PlaybackFormFixture {
protected:
    // The colour painted inside the button, away from its border and caption.
    static TColor PaintedBackground(TSkinnedButton& button) {
        // The grab renders the button into an image, and pixel (2, 2) lies just inside the top
        // left corner. A border thicker than two pixels would be read in place of the background.
        const QImage image = button.grab().toImage();
        return QColorToColor(image.pixelColor(2, 2));
    }
};

TEST_F(PlaybackFormLook, TheControlBarOptionsDefaultTo125AndBottomPutsTheBarBelowTheView) {
    MakeWithItems(2);
    {
        // The inner scope ends this reference before the loop below clears the forms and destroys
        // the form behind it.
        TPlaybackForm& form = Form();
        // With nothing stored for the bar, this default set leaves it visible and above the view.
        EXPECT_EQ(form.ControlBarOptions().Bits(), 125u);
        EXPECT_TRUE(form.ControlBar().isVisible());
        EXPECT_LT(form.ControlBar().mapTo(&form, QPoint(0, 0)).y(),
                  form.View().mapTo(&form, QPoint(0, 0)).y());
    }
    struct TCase {
        const char* keys;
        bool visible;
        bool bottom;
    };
    for (const TCase c : {TCase{"Bottom=on\n", true, true}, TCase{"Visible=off\n", false, false}}) {
        SCOPED_TRACE(c.keys);
        // The order matters: the old form goes, the file is written, and only then is the
        // configuration renewed, so that the next form reads the new keys.
        forms.clear();
        WriteGui(std::string("[ControlBar0]\n") + c.keys);
        FreshConfig();
        TPlaybackForm& form = Form();
        EXPECT_EQ(form.ControlBarOptions().Contains(cboBottom), c.bottom);
        EXPECT_EQ(form.ControlBar().isVisible(), c.visible);
        if (c.bottom) {
            EXPECT_GE(form.ControlBar().mapTo(&form, QPoint(0, 0)).y(),
                      form.View().mapTo(&form, QPoint(0, form.View().height())).y());
            // The bar's lower edge meets the form's lower edge, so nothing lies beneath it.
            EXPECT_EQ(form.ControlBar().mapTo(&form, QPoint(0, form.ControlBar().height())).y(),
                      form.height());
        }
    }
}

TEST_F(PlaybackFormLook, TheMainWindowEmbedsTheForm) {
    MakeWithItems(2);
    QWidget mainWindow;
    mainWindow.resize(900, 500);
    // Made directly and not through Form(), which would stop the timer whose interval and running
    // state are checked here, and would show the form as a window of its own.
    std::unique_ptr<TPlaybackForm> form(TPlaybackForm::Create(nullptr, Inst(), control));
    EXPECT_TRUE(form->isWindow());
    form->EmbedIn(&mainWindow);
    EXPECT_FALSE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), &mainWindow);
    EXPECT_EQ(form->Timer().interval(), TPlaybackForm::kTimerInterval);
    EXPECT_TRUE(form->Timer().isActive());
    mainWindow.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    EXPECT_TRUE(form->View().isVisibleTo(&mainWindow));
    // After embedding, the main window is the Qt parent and would delete the form as its child.
    // Destroying the form first takes it off the parent's list, so it is deleted once.
    form.reset();
}

TEST_F(PlaybackFormLook, ButtonSkinsStartFromTheirColoursAndReadTheSkinFile) {
    // The palette's button colour, which a button without an active state is expected to paint.
    const TColor face = QColorToColor(QApplication::palette().color(QPalette::Button));
    struct TCase {
        const char* name;
        const char* skin;
        TColor active;     // every button but AUTO and the combined one
        TColor autoActive; // AUTO
    };
    // The file gives colours as red, green, blue, while TColor keeps red in the lowest byte:
    // #102030 becomes 0x302010. In the last case both sections set the AUTO colour, and #708090
    // from Playlist, as 0x908070, replaces #405060 from Playlist0.
    const TCase cases[] = {
        {"no skin", "", 0xF0CAA6, 0x0000FF},
        {"ButtonActiveColor in Playlist0 colours every active button",
         "[Playlist0]\nButtonActiveColor=#102030\n", 0x302010, 0x302010},
        {"AutoButtonActiveColor in Playlist0 overrides it for AUTO",
         "[Playlist0]\nButtonActiveColor=#102030\nAutoButtonActiveColor=#405060\n", 0x302010,
         0x605040},
        {"AutoButtonActiveColor in Playlist is read last and wins",
         "[Playlist]\nAutoButtonActiveColor=#708090\n[Playlist0]\nButtonActiveColor=#102030\n"
         "AutoButtonActiveColor=#405060\n",
         0x302010, 0x908070},
    };
    MakeWithItems(2);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The playlist is shared by all cases, but the form is rebuilt for each one after the skin
        // file and configuration have changed.
        forms.clear();
        WriteSkin(c.skin);
        FreshConfig();
        TPlaybackForm& form = Form();
        for (int i = 0; i < kControlBarButtonCount; ++i) {
            const auto button = static_cast<TControlBarButton>(i);
            SCOPED_TRACE(ControlBarButtonName(button));
            // Without a skin the combined button and ASSIST have start colours of their own, red
            // and green. Each skin in the table sets ButtonActiveColor, which replaces both, so
            // they then follow the common colour.
            const TColor expected = button == cbbAuto ? c.autoActive
                                    : button == cbbAssistAuto && !*c.skin ? 0x0000FF
                                    : button == cbbAssist && !*c.skin     ? 0x00FF00
                                                                          : c.active;
            EXPECT_EQ(form.Skin(button).GetColor(bsActive), expected);
        }
        // What the buttons paint: ASSIST and STOP are active now, NEXT is not.
        EXPECT_EQ(PaintedBackground(form.Button(cbbStop)), c.active);
        EXPECT_EQ(PaintedBackground(form.Button(cbbNext)), face);
        // The form's timer is stopped, so the tick is run by hand before the AUTO button is
        // grabbed. The click on ASSIST afterwards restores the mode that the next case expects,
        // since its form works on the same control.
        Click(form, cbbAuto);
        form.TimerTick();
        EXPECT_EQ(PaintedBackground(form.Button(cbbAuto)), c.autoActive);
        Click(form, cbbAssist);
    }
}

TEST_F(PlaybackFormLook, InactiveStartColoursMarkTheCombinedAndTheEventButtons) {
    MakeWithItems(2);
    TPlaybackForm& form = Form();
    const TColor face = QColorToColor(QApplication::palette().color(QPalette::Button));
    // Read with red in the lowest byte, this is green and the event button's colour below is
    // yellow. The other two buttons keep the plain face colour.
    EXPECT_EQ(form.Skin(cbbAssistAuto).GetColor(bsInactive), 0x00FF00u);
    EXPECT_EQ(form.Skin(cbbEvent).GetColor(bsInactive), 0x00FFFFu);
    EXPECT_EQ(form.Skin(cbbAssist).GetColor(bsInactive), face);
    EXPECT_EQ(form.Skin(cbbEndTime).GetColor(bsInactive), face);
}

TEST_F(PlaybackFormLook, TheBarsPicturesLoad) {
    // Copied into a vector of strings so that the names of the timing pictures can be added.
    std::vector<std::string> names(ControlBarImageNames().begin(), ControlBarImageNames().end());
    for (const char* timing : {"normal", "hard", "soft", "backtimed", "excluded"})
        names.push_back(std::string("timing_") + timing);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The larger height is the one the edit bar's timing button uses, as checked further down.
        for (int height : {16, 22}) {
            const QImage& image = GetImage(name, height, false, false);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.height(), height);
            // Something is drawn: not every pixel is transparent.
            bool drawn = false;
            // Both loops also test the flag, so the scan ends at the first pixel that is not fully
            // transparent.
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = image.pixelColor(x, y).alpha() > 0;
            EXPECT_TRUE(drawn);
        }
    }
    MakeWithItems(2);
    TPlaybackForm& form = Form();
    EXPECT_EQ(form.Button(cbbStop).ImageIndex(), cbiAutomationStop);
    EXPECT_EQ(form.Button(cbbPlay).ImageIndex(), cbiAutomationPlay);
    EXPECT_EQ(form.Button(cbbNext).ImageIndex(), cbiAutomationNext);
    EXPECT_EQ(form.Button(cbbEditBar).ImageIndex(), cbiEdit);
    EXPECT_EQ(form.Button(cbbHidePlayedItems).ImageIndex(), cbiTrash);
    EXPECT_EQ(form.Button(cbbEditUp).ImageIndex(), cbiUp);
    EXPECT_EQ(form.Button(cbbEditDown).ImageIndex(), cbiDown);
    EXPECT_EQ(form.Button(cbbEditHourlyFixTime).ImageIndex(), cbiReload);
    Click(form, cbbEditBar);
    // A row must be selected with the bar open, because the timing picture follows the edit item.
    SelectRows(form, {Row(form.View(), 1)});
    // Compares addresses: the button has to use the shared image list for height 22, not a copy of
    // it.
    EXPECT_EQ(form.Button(cbbEditTiming).Images(), &TimingImages(22));
    EXPECT_EQ(form.Button(cbbEditTiming).ImageIndex(), static_cast<int>(timNormal));
}

// Sets up a lively picture: the first item playing for twelve seconds, the second loaded in the
// other player, the third selected in the edit bar. The image is saved but not compared with
// anything; the test only asks that a file with content results.
TEST_F(PlaybackFormLook, TheWindowIsGrabbed) {
    AddEventsModule();
    MakeWithItems(5);
    TPlaybackForm& form = Form(900, 420);
    Click(form, cbbEditBar);
    control->GetPlayer(0).LoadItem(ItemAt(0), false);
    // The load is left to settle before the player is started.
    clock.WaitUntilSettled();
    control->GetPlayer(0).Start();
    LoadInto(1, ItemAt(1));
    StepForms(12000);
    SelectRows(form, {Row(form.View(), 2)});
    // Run by hand because the timer is stopped; it brings the window up to the advanced clock
    // before the grab.
    form.TimerTick();
    SettleForms();
    // Creates missing parent directories and accepts an existing one; saving into a directory that
    // does not exist would fail.
    std::filesystem::create_directories(KESTROVA_SCREENSHOT_DIR);
    const std::string file = std::string(KESTROVA_SCREENSHOT_DIR) + "/playlist_window_only.png";
    ASSERT_TRUE(form.grab().save(QString::fromStdString(file)));
    EXPECT_TRUE(std::filesystem::file_size(file) > 0);
}

} // namespace
} // namespace kestrova::test
