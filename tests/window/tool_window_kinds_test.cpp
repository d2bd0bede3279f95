// The thirteen tool window kinds made from "screenobjects" sections as the main window makes
// them: what each answers about itself, which settings dialog it gets, and its settings written
// and read back by a fresh window.

#include "tool_window_fixture.h"

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/led_clock.h"
#include "window/pfl_tool_window_form.h"
#include "window/toolwindows/al_button_tool_window_config_form.h"
#include "window/toolwindows/button_tool_window_config_form.h"
#include "window/toolwindows/comment_viewer_tool_window_config_form.h"
#include "window/toolwindows/image_tool_window_config_form.h"
#include "window/toolwindows/led_clock_tool_window_config_form.h"
#include "window/toolwindows/on_air_status_tool_window_config_form.h"
#include "window/toolwindows/player_countdown_tool_window_config_form.h"
#include "window/toolwindows/static_text_tool_window_config_form.h"

#include <QImage>

#include <memory>
#include <typeindex>

namespace kestrova::test {
namespace {

// Makes tool windows from short configuration sections and checks what they answer, write and
// keep. Each table row takes the fixture's path: WriteScreenObjects stores the section, LoadList
// builds a list from it, and Wrapper or WindowOf leads to the window. Saved settings go to the
// sections Saved1, Saved2 and Out, which WriteScreenObjects does not clear, so they last until a
// test overwrites or erases them. The last two tests feed in unreadable data and look for both the
// kept state and a logged warning.
class ToolWindowKindsTest : public ToolWindowFixture {
protected:
    // Writes a one-colour PNG under a fixed name, so a second call in the same test would replace
    // the first picture. The height matters to the callers, because an image window takes its
    // preferred height from the picture.
    std::string LogoFile(int width = 40, int height = 33) {
        const std::string file = folder.Path() + "/logo.png";
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        EXPECT_TRUE(picture.save(QString::fromStdString(file)));
        return file;
    }
};

TEST_F(ToolWindowKindsTest, EachKindAnswersItsNamesOptionsCaptionHeightAndDialog) {
    const std::string logo = LogoFile();
    struct TToolWindowKindCase {
        std::string section;
        std::string classID;
        std::string displayName;
        // Compared as a plain number: 1 for the event and player countdowns, 2 for both buttons
        // and the static text, 0 for the other kinds.
        int32_t options;
        // The display name, followed for some kinds by a telling setting in brackets: Caption=Go
        // gives "Simple Button (Go)". The image shows only the file name, although its setting
        // holds the full path.
        std::string caption;
        int32_t height; // -1: not checked
        // Holds the exact type of the dialog, so a derived dialog does not pass for its base. This
        // counts for PFLPlayer, which must get TBaseToolWindowConfigForm itself.
        std::type_index dialog;
        std::string chosenDialog; // by FindConfigFormAdapter; empty: none registered
    };
    // The heights with a given font size agree with 4/3 of that size plus the border twice: size
    // 15 and border 3 give 20 + 6 = 26, and size 30 gives 40. The two buttons come out 14 higher:
    // 20 + 6 + 14 = 40 and 20 + 2 + 14 = 36. A change to the height calculation therefore touches
    // several rows.
    const std::vector<TToolWindowKindCase> cases = {
        {"Type=Time\nTimeFormat=tt\nFontSize=15\nBorderWidth=3\n", "Time", "Date or time", 0,
         "Date or time (tt)", 26, typeid(TBaseTimeToolWindowConfigForm),
         "TBaseTimeToolWindowConfigForm"},
        {"Type=LEDClock\n", "LEDClock", "LED Clock", 0, "LED Clock", 150,
         typeid(TLEDClockToolWindowConfigForm), "TLEDClockToolWindowConfigForm"},
        {"Type=HourCountdown\nFontSize=15\nBorderWidth=0\n", "HourCountdown",
         "Countdown to top of the hour", 0, "Countdown to top of the hour", 20,
         typeid(TBaseTimeToolWindowConfigForm), "TBaseTimeToolWindowConfigForm"},
        {"Type=EventCountdown\n", "EventCountdown", "Countdown to next event", 1,
         "Countdown to next event", -1, typeid(TBaseTimeToolWindowConfigForm),
         "TBaseTimeToolWindowConfigForm"},
        {"Type=PlayerCountdown\n", "PlayerCountdown", "Player countdown", 1,
         "Player countdown (Remaining time)", -1, typeid(TPlayerCountdownToolWindowConfigForm),
         "TPlayerCountdownToolWindowConfigForm"},
        {"Type=CommentViewer\n", "CommentViewer", "Comment Viewer", 0, "Comment Viewer", 200,
         typeid(TCommentViewerToolWindowConfigForm), "TCommentViewerToolWindowConfigForm"},
        {"Type=OnAirStatus\nOnAirFontSize=15\nBorderWidth=2\n", "OnAirStatus", "On Air Status", 0,
         "On Air Status", 24, typeid(TOnAirStatusToolWindowConfigForm),
         "TOnAirStatusToolWindowConfigForm"},
        {"Type=OnAirSwitch\n", "OnAirSwitch", "On Air Switch", 0, "On Air Switch", -1,
         typeid(TOnAirStatusToolWindowConfigForm), "TOnAirStatusToolWindowConfigForm"},
        {"Type=Button\nCaption=Go\nFontSize=15\nBorderWidth=3\n", "Button", "Simple Button", 2,
         "Simple Button (Go)", 40, typeid(TButtonToolWindowConfigForm),
         "TButtonToolWindowConfigForm"},
        {"Type=ExtendedButton\nDefaultCaption=Mic\nActiveFontSize=15\nBorderWidth=1\n",
         "ExtendedButton", "Extended Button", 2, "Extended Button (Mic)", 36,
         typeid(TALButtonToolWindowConfigForm), "TALButtonToolWindowConfigForm"},
        {"Type=StaticText\nText=Studio 1\nFontSize=30\n", "StaticText", "Static Text", 2,
         "Static Text (Studio 1)", 40, typeid(TStaticTextToolWindowConfigForm),
         "TStaticTextToolWindowConfigForm"},
        {"Type=Image\nFilename=" + logo + "\n", "Image", "Image", 0, "Image (logo.png)", 33,
         typeid(TImageToolWindowConfigForm), "TImageToolWindowConfigForm"},
        {"Type=PFLPlayer\n", "PFLPlayer", "PFL Player", 0, "PFL Player", -1,
         typeid(TBaseToolWindowConfigForm), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classID);
        WriteScreenObjects({c.section});
        TToolWindowList& list = LoadList();
        // An ASSERT, because the lines below need item 0. It ends the whole test, so the rows
        // after a failing one are not run.
        ASSERT_EQ(list.GetCount(), 1);
        TRef<IToolWindowWrapper> wrapper = Wrapper(list, 0);
        ASSERT_TRUE(wrapper);
        TBaseToolWindowForm& window = *wrapper->GetToolWindow();
        EXPECT_EQ(wrapper->GetObjectClassID(), c.classID);
        EXPECT_EQ(window.WindowClass().ClassID(), c.classID);
        EXPECT_EQ(window.WindowClass().Description(), c.displayName);
        EXPECT_EQ(window.ToolWindowOptions(), c.options);
        EXPECT_EQ(window.GetCaption(), c.caption);
        if (c.height >= 0) {
            EXPECT_EQ(window.GetPreferredHeight(), c.height);
        }
        // The caller owns the new dialog, which is destroyed at the end of each pass while its
        // window is still held by the list. It is never loaded, since only its type is of
        // interest.
        std::unique_ptr<TBaseToolWindowConfigForm> dialog(window.CreateConfigForm(nullptr));
        EXPECT_EQ(std::type_index(typeid(*dialog)), c.dialog);
        // The second way to a dialog: a search among the adapters registered with the factory,
        // starting from the wrapper. It has to agree with what the window creates by itself.
        // PFLPlayer creates a dialog but has no adapter, so the result is null and is compared as
        // an empty name.
        TRef<IConfigFormAdapter> chosen =
            FindConfigFormAdapter(Inst(), TRef<IInterface>(wrapper.get()));
        EXPECT_EQ(chosen ? chosen->GetClassID() : "", c.chosenDialog);
    }
}

// Every key of a kind written by SaveConfig, read by a fresh window and written again the same.
TEST_F(ToolWindowKindsTest, SettingsWrittenAreReadBackByAFreshWindow) {
    const std::string logo = LogoFile();
    const std::string font = "FontName=Liberation Serif\nFontSize=17\nFontStyle=3\nFontColor=#102030\n";
    struct TToolWindowSettingsCase {
        std::string section;
        // Keys that must be found in Saved1, whether or not the section sets them: Align and
        // InactiveBorderColor are written without being given. ClickCommand is different, as it is
        // left out when unset, so its row has to supply a command.
        std::vector<std::string> keys;
    };
    // Values away from the defaults give the comparison its force. If the fresh window failed to
    // read DotColor=#00FF00, it would write its red default to Saved2 and the two sections would
    // differ.
    const std::vector<TToolWindowSettingsCase> cases = {
        {"Type=Time\nTimeFormat=hh:nn\nTextFormat=[%s]\n" + font +
             "BackgroundColor=#00FF00\nAlignment=Right\nBorderWidth=4\nBorderColor=#FF0000\n",
         {"Align", "BorderWidth", "BorderColor", "FontName", "FontSize", "FontStyle", "FontColor",
          "BackgroundColor", "Alignment", "TimeFormat", "TextFormat"}},
        {"Type=PlayerCountdown\nCountdownType=Outro\nNearestRamp=on\n"
         "EOFWarningAfterEffectiveEnd=off\nAutoHide=on\n",
         {"AutoHide", "CountdownType", "NearestRamp", "EOFWarningAfterEffectiveEnd", "TimeFormat",
          "TextFormat"}},
        {"Type=OnAirSwitch\nOnAirCaption=LIVE\nOffAirCaption=PAUSE\nOnAirFontSize=20\n"
         "OffAirFontName=Liberation Mono\nOffAirBackgroundColor=#0000FF\nOffAirAlignment=Left\n",
         {"OnAirFontName", "OnAirFontSize", "OnAirFontStyle", "OnAirFontColor",
          "OnAirBackgroundColor", "OnAirAlignment", "OnAirCaption", "OffAirFontName",
          "OffAirFontSize", "OffAirFontStyle", "OffAirFontColor", "OffAirBackgroundColor",
          "OffAirAlignment", "OffAirCaption"}},
        {"Type=StaticText\nText=Hello\nClickCommand=PLAYLIST 1 CURSOR DOWN\nRemoteID=TXT\n",
         {"Text", "ClickCommand", "RemoteID", "FontName", "BackgroundColor", "Alignment"}},
        {"Type=LEDClock\nDotColor=#00FF00\nBackgroundColor=#000080\n",
         {"DotColor", "BackgroundColor"}},
        {"Type=CommentViewer\n" + font + "BackgroundColor=#FFFF00\nAlignment=Center\n",
         {"FontName", "FontSize", "FontStyle", "FontColor", "BackgroundColor", "Alignment"}},
        {"Type=Button\nCaption=Start\n" + font + "RemoteID=BTN1\n",
         {"Caption", "FontName", "FontSize", "FontStyle", "FontColor", "Actions", "RemoteID"}},
        {"Type=ExtendedButton\nStyle=Toggle\nDefaultActive=on\nDefaultCaption=Mic\n"
         "InactiveCaption=off\nInactiveHoverCaption=hover\nActiveCaption=ON AIR\n"
         "ActiveHoverCaption=on+hover\nDisabledCaption=n/a\nActiveColor=#FF0000\n"
         "ActiveFontSize=22\n",
         {"Style", "DefaultActive", "DefaultCaption", "InactiveCaption", "InactiveHoverCaption",
          "ActiveCaption", "ActiveHoverCaption", "DisabledCaption", "ActiveColor",
          "ActiveFontSize", "InactiveBorderColor", "ActivateActions", "DeactivateActions"}},
        {"Type=Image\nFilename=" + logo + "\n", {"Filename"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        WriteScreenObjects({c.section});
        TToolWindowList& first = LoadList();
        // Saved under a name of its own, so the fresh window reads what SaveConfig wrote and not
        // the text that the test put into ScreenObject0.
        Wrapper(first, 0)->GetToolWindow()->SaveConfig(ccScreenObjects, "Saved1");
        // A fresh window reads what the first one wrote, and writes it again unchanged.
        auto* fresh = Wrapper(first, 0)->GetToolWindow()->WindowClass().Create(nullptr, Inst());
        // The fresh window comes directly from the window class and belongs to no list, so it
        // needs an owner here.
        std::unique_ptr<TBaseToolWindowForm> owned(fresh);
        fresh->LoadConfig(ccScreenObjects, "Saved1");
        fresh->SaveConfig(ccScreenObjects, "Saved2");
        for (const std::string& key : c.keys) {
            // Stored answers "<missing>" for an absent key, so without this check a key missing
            // from both sections would count as equal.
            EXPECT_NE(Stored("Saved1", key), "<missing>") << key;
            EXPECT_EQ(Stored("Saved2", key), Stored("Saved1", key)) << key;
        }
    }
    // Saved1 still holds the last row's settings here, so the Image row must stay at the end of
    // the table.
    EXPECT_EQ(Stored("Saved1", "Filename"), logo);
}

TEST_F(ToolWindowKindsTest, DefaultsAndTextsThatKeepTheCurrentValue) {
    struct TToolWindowDefaultCase {
        std::string section;
        std::string key;
        // Three marks in angle brackets choose a typed read below: <red>, <black> and <on>.
        // "<missing>" is not one of them; it goes through the ordinary comparison, because Stored
        // returns that text for an absent key.
        std::string expected;
    };
    // Known words are taken over and unknown ones leave the default: Alignment=Right is saved as
    // Right, but Middle as Center, Sideways as Remain and Round as Button. The rows without a
    // setting for their key show the default itself.
    const std::vector<TToolWindowDefaultCase> cases = {
        {"Type=LEDClock\n", "DotColor", "<red>"},
        {"Type=LEDClock\n", "BackgroundColor", "<black>"},
        {"Type=StaticText\nText=x\n", "ClickCommand", "<missing>"},
        {"Type=Time\nAlignment=Right\n", "Alignment", "Right"},
        {"Type=Time\nAlignment=Middle\n", "Alignment", "Center"},
        {"Type=PlayerCountdown\nCountdownType=Sideways\n", "CountdownType", "Remain"},
        {"Type=PlayerCountdown\n", "EOFWarningAfterEffectiveEnd", "<on>"},
        {"Type=ExtendedButton\nStyle=Round\n", "Style", "Button"},
        {"Type=ExtendedButton\n", "DefaultCaption", "Button"},
        {"Type=HourCountdown\n", "TimeFormat", "nn:ss"},
        {"Type=HourCountdown\n", "TextFormat", "- %s"},
        {"Type=EventCountdown\n", "TextFormat", "- %s"},
        {"Type=Time\n", "TimeFormat", "hh:nn:ss"},
        {"Type=Time\n", "TextFormat", "%s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + c.key);
        TBaseToolWindowForm& window = WindowOf(c.section);
        window.SaveConfig(ccScreenObjects, "Out");
        IConfiguration& config = *instance->GetConfig();
        // The fallback values are chosen to fail: 1 is neither red (255, red being the low byte)
        // nor black (0), and false is not on. A key that was not written therefore cannot pass for
        // the expected default.
        if (c.expected == "<red>")
            EXPECT_EQ(config.ReadColor(ccScreenObjects, "Out", c.key, 1), 255);
        else if (c.expected == "<black>")
            EXPECT_EQ(config.ReadColor(ccScreenObjects, "Out", c.key, 1), 0);
        else if (c.expected == "<on>")
            EXPECT_TRUE(config.ReadOnOff(ccScreenObjects, "Out", c.key, false));
        else
            EXPECT_EQ(Stored("Out", c.key), c.expected);
        // The rows share this section, and a key left from one window could be taken for one
        // written by the next. A "<missing>" row would then depend on the rows before it.
        instance->GetConfig()->EraseSection(ccScreenObjects, "Out");
    }
}

TEST_F(ToolWindowKindsTest, AnUnreadableActionListIsLoggedAndWrittenBackUnchanged) {
    // The tag is never closed, so this cannot be parsed as XML.
    const std::string broken = "<ActionList><not closed";
    TButtonToolWindowForm& button =
        WindowOf<TButtonToolWindowForm>("Type=Button\nActions=" + broken + "\n");
    // The window still has a list, an empty one, so callers of List() need no null check after a
    // failed read.
    EXPECT_EQ(button.Actions().List()->GetCount(), 0);
    bool warned = false;
    // Looks through all the entries, since loading may log other things too, and accepts any
    // warning that names the setting.
    for (const auto& entry : instance->Logger().Entries())
        warned |= entry.category == lcWarning && entry.message.find("Actions") != std::string::npos;
    EXPECT_TRUE(warned);
    button.SaveConfig(ccScreenObjects, "Out");
    // The stored text comes back exactly, not as the XML of the empty list. Saving some other
    // setting of the button thus does not wipe out actions that merely could not be read.
    EXPECT_EQ(Stored("Out", "Actions"), broken);

    // Once edited, the list is written as it is now.
    TRef<IActionList> edited = factory->CreateActionList();
    TRef<TTestCountAction> action = New<TTestCountAction>(Inst());
    action->SetTitle("edited");
    edited->Add(TRef<IInterface>(static_cast<IAction*>(action.get())));
    // Assign ends the keeping of the unreadable text: the next SaveConfig writes the assigned list
    // in its place.
    button.Actions().Assign(edited);
    button.SaveConfig(ccScreenObjects, "Out");
    EXPECT_NE(Stored("Out", "Actions").find("edited"), std::string::npos);
    // Equal to the list's own XML from end to end, so nothing of the broken text may remain beside
    // it.
    EXPECT_EQ(Stored("Out", "Actions"), edited->GetXMLUTF8(ofNone, false));
}

TEST_F(ToolWindowKindsTest, APictureThatCannotBeReadKeepsThePreviousOne) {
    // Width and height differ, so 17 and 20 below can only be this picture's own height and width,
    // not the two exchanged.
    const std::string logo = LogoFile(20, 17);
    TImageToolWindowForm& image = WindowOf<TImageToolWindowForm>("Type=Image\nFilename=" + logo + "\n");
    ASSERT_EQ(image.GetPreferredHeight(), 17);
    const std::string text = folder.Path() + "/notes.png";
    // The file exists and has a picture's ending, but its content cannot be decoded, so the
    // failure comes from reading it and not from a missing file.
    WriteBytes(text, "no picture");
    EXPECT_FALSE(image.LoadPicture(text));
    EXPECT_EQ(image.GetPreferredHeight(), 17);
    // The old picture itself must remain, not just its height: an emptied QImage or QPixmap would
    // have width 0.
    EXPECT_EQ(image.Picture().width(), 20);
    bool warned = false;
    // The message has to contain the file name, which tells this warning apart from others in the
    // log.
    for (const auto& entry : instance->Logger().Entries())
        warned |= entry.category == lcWarning && entry.message.find("notes.png") != std::string::npos;
    EXPECT_TRUE(warned) << "the unread picture is named in a warning";
}

} // namespace
} // namespace kestrova::test
