// SIGINT to this process while the main window of "playout" runs from the real start sequence:
// it closes without any of its questions, though a player plays, the desktop is modified and a
// shutdown password is set, and the start sequence returns.

#include "core/contracts/playlist_item_kinds.h"
#include "main_form_fixture.h"
#include "playout/playback_control.h"
#include "window/playback_form.h"

#include <csignal>

namespace kestrova::test {
namespace {

class MainFormTerminationTest : public MainWindowFixture {
protected:
    std::string TerminationToneFile() {
        const std::string file = folder.File("termination.wav");
        EXPECT_EQ(RunTool("sox -D -n -r 44100 -c 2 -b 16 " + ShellQuote(file) +
                          " synth 30 sine 440 vol 0.25 2>&1")
                      .exitCode,
                  0);
        return file;
    }
};

TEST_F(MainFormTerminationTest, SigintClosesWithoutAnyQuestionWhileAPlayerPlays) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string tone = TerminationToneFile();
    Playlists(1, 2);
    Config("passwords", "[Passwords]\nShutdown=letmeout");
    bool played = false;
    bool closedBySignal = false;
    RunMainWindow([&](TAutoMainForm& form) {
        TRef<TPlaybackControl> control(&form.PlaylistWindow(0)->Control());
        TRef<IPlaylistItem> item(static_cast<IPlaylistItem*>(
            instance->GetFactory()->CreateFilePlaylistItem(tone, TFileImportTasks{fitDuration}).get()));
        ASSERT_TRUE(item);
        control->Add(TRef<IInterface>(item.get()));
        ASSERT_TRUE(ProcessEventsUntil([&] { return control->GetPlayer(0).GetItem() != nullptr; }));
        control->SetAutomation(true);
        control->AutomationPlay();
        ASSERT_TRUE(ProcessEventsUntil([&] { return control->GetPlayer(0).GetState() == psPlaying; }));
        played = true;
        form.Engine().SetModified(true);
        Settle();
        std::raise(SIGINT);
        closedBySignal = ProcessEventsUntil([&] { return !form.isVisible(); });
    });
    EXPECT_TRUE(played);
    EXPECT_TRUE(closedBySignal);
    EXPECT_TRUE(modals.Texts().empty()) << modals.Texts().front();
}

} // namespace
} // namespace kestrova::test
