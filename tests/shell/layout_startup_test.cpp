// The program's start-up picks the placed screen: a root with layout.ini and no "-mode" runs
// "layout", one without it "playout", and "-mode designer" the designer; the main block runs in
// this process on the program's own registrations.

#include "layout_fixture.h"
#include "core/local_settings.h"
#include "core/program_start.h"

namespace kestrova::test {
namespace {

// Each test calls Start, which runs the main block on a temporary root and returns its exit code.
// The form creators installed in SetUp wrap the real forms, so that the one chosen appends its
// mode to `ran` and then closes itself, which lets the call return without a user. Layout and
// designer share one creator and are told apart by asking the form. The tests then compare `ran`
// with the modes they expect, across several starts where needed.
class LayoutStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.File("root/config"));
        WriteBytes(folder.File("root/config/Kestrova.ini"),
                   "[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=1\n");
        // The player and the cart wall both get NOAUDIO, so a start needs no sound card.
        WriteBytes(folder.File("root/config/devices.ini"),
                   "[Playback]\nPlayer0_0=NOAUDIO\nCartwall0=NOAUDIO\n");
        RegisterProgramLibraries(catalogue);
        // Each main form records what it is, and closes once shown.
        SetMainFormCreator(mfAuto, [this]() -> QWidget* {
            return Closing(CreateAutoMainForm(), [this](QWidget&) { ran.push_back("playout"); });
        });
        // The mode is recorded before the hook runs, so a hook that closes the form or changes the
        // configuration still leaves its entry in `ran`.
        SetMainFormCreator(mfLayout, [this]() -> QWidget* {
            return Closing(CreateLayoutMainForm(), [this](QWidget& form) {
                auto& layout = static_cast<TLayoutMainForm&>(form);
                ran.push_back(layout.DesignerMode() ? "designer" : "layout");
                if (onLayout)
                    onLayout(layout);
            });
        });
    }
    // The creators from SetUp capture this fixture and are registered outside it, so they must be
    // replaced before it is destroyed.
    void TearDown() override {
        SetMainFormCreator(mfAuto, CreateAutoMainForm);
        SetMainFormCreator(mfLayout, CreateLayoutMainForm);
    }

    QWidget* Closing(QWidget* form, std::function<void(QWidget&)> record) {
        QPointer<QWidget> guarded = form;
        // The zero timer fires only once events are processed, after the creator has returned the
        // form to its caller. With the form as context object, the timer dies with the form.
        QTimer::singleShot(0, form, [guarded, record] {
            if (!guarded)
                return;
            QApplication::processEvents();
            record(*guarded);
            // The record may have closed or destroyed the form already. A cleared pointer casts to
            // null and a hidden form is passed over, so neither is closed twice.
            if (auto* main = dynamic_cast<TMainForm*>(guarded.data()); main && main->isVisible())
                main->CloseWithoutQuestions();
        });
        return form;
    }

    // Extra arguments follow the root folder: {"-mode", "designer"} makes five arguments in all.
    // The environment and state are new in each call, while the root, local settings, catalogue
    // and collected messages carry over to the next start of the same test.
    int Start(std::vector<std::string> extra = {}) {
        TStartupEnvironment environment;
        environment.Arguments = {"kestrova", "-rootfolder", folder.File("root")};
        environment.Arguments.insert(environment.Arguments.end(), extra.begin(), extra.end());
        environment.ProgramFolder = folder.Path() + "/";
        environment.UserDataFolder = folder.File("xdg");
        environment.LocalSettings = &localSettings;
        environment.Modules = &catalogue;
        // Start-up messages are collected instead of shown, so a failing start cannot block the
        // test on a message box.
        environment.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
        TStartupState state;
        return RunMainBlock(environment, &state);
    }

    // Must stay ahead of localSettings, whose initialiser asks this folder for a path; members are
    // built in order of declaration.
    TTempFolder folder;
    TLocalSettings localSettings{folder.File("LocalSettings.ini")};
    TModuleCatalogue catalogue;
    std::vector<std::string> ran;
    std::vector<std::string> messages;
    // Empty unless a test sets it. It runs inside the shown layout or designer form, before that
    // form is closed.
    std::function<void(TLayoutMainForm&)> onLayout;
    TModalAnswers modals;
};

TEST_F(LayoutStartupTest, TheLayoutFileChoosesTheModeWithoutModeAndDesignerRunsByName) {
    struct TStartCase {
        const char* name;
        bool layoutFile;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // The last case has the file and still expects playout, and two others name a mode without the
    // file: the argument outranks the file in both directions.
    const TStartCase cases[] = {
        {"layout.ini, no -mode", true, {}, "layout"},
        {"no layout.ini, no -mode", false, {}, "playout"},
        {"-mode designer", false, {"-mode", "designer"}, "designer"},
        {"-mode layout", false, {"-mode", "layout"}, "layout"},
        {"-mode playout with layout.ini", true, {"-mode", "playout"}, "playout"},
    };
    for (const TStartCase& start : cases) {
        SCOPED_TRACE(start.name);
        const std::string layout = folder.File("root/config/layout.ini");
        // All cases share one root, so each sets the file's presence itself. Removing a file that
        // does not exist is no error here.
        if (start.layoutFile)
            WriteBytes(layout, "[Playlist0]\nLeft=10\nTop=10\nWidth=300\nHeight=200\n");
        else
            std::filesystem::remove(layout);
        ran.clear();
        EXPECT_EQ(Start(start.arguments), 0);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(messages.empty()) << messages.front();
        // Comparing the whole list also catches a second form opened by the same start.
        EXPECT_EQ(ran, std::vector<std::string>{start.expected});
    }
}

TEST_F(LayoutStartupTest, AfterAutomaticLayoutTheNextStartRunsPlayout) {
    WriteBytes(folder.File("root/config/layout.ini"), "[Playlist0]\nLeft=10\nTop=10\nWidth=300\nHeight=200\n");
    // The answers are queued before the start, because a modal window would otherwise hold up the
    // click that opens it. AllUsed below then shows that both were needed.
    modals.Add(PressButton(0));
    modals.Add(PressButton(0));
    onLayout = [](TLayoutMainForm& form) {
        ASSERT_TRUE(form.Designer());
        form.Designer()->btnAutoLayoutClick();
    };
    EXPECT_EQ(Start({"-mode", "designer"}), 0);
    EXPECT_TRUE(modals.AllUsed());
    EXPECT_FALSE(std::filesystem::exists(folder.File("root/config/layout.ini")));
    // Without this, a second start that wrongly chose the layout form would run the automatic
    // layout again.
    onLayout = nullptr;
    // The same root without "-mode": only the file's absence can lead to playout here.
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"designer", "playout"}));
}

} // namespace
} // namespace kestrova::test
