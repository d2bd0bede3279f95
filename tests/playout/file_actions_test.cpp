// The play-file and insert-file actions, run through action lists as stored lists run them, on
// real playout playlists handed out by a small engine, with WAV files written by sox.
#include "playout_action_fixture.h"
#include "core/contracts/file_type_handler.h"
#include "core/files/file_manager.h"
#include "playlist/file_types/audio_file_probe.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playout/file_actions.h"
#include "sound/sound_file_probe.h"
#include "support/test_files.h"

#include <future>

namespace kestrova::test {
namespace {

class FileActionsTest : public PlayoutActionFixture {
protected:
    void SetUp() override {
        PlayoutActionFixture::SetUp();
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        // The durations of the files, read as the program reads them.
        RegisterSoundLibrary();
        New<TAudioFileTypesModule>(Inst())->Initialize();
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
    }
    void TearDown() override {
        PlayoutActionFixture::TearDown();
        SetAudioFileProbe(nullptr);
    }

    // A WAV file of seconds of silence, written by sox.
    std::string WriteWav(const std::string& name, int seconds = 60) {
        const std::string path = folder.File(name);
        TToolResult result = RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(path) + " trim 0 " +
                                     std::to_string(seconds) + " 2>&1");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return path;
    }

    template <class T> TRef<T> FileAction(const std::string& fileName, int32_t playlist = -1) {
        TRef<T> action = New<T>(Inst());
        action->SetData(fileName);
        action->SetPlaylist(playlist);
        return action;
    }
    static std::string FileOf(TPlaybackControl& playlist, int32_t index) {
        auto file = Supports<IFilePlaylistItem>(playlist.GetItem(index));
        return file ? file->GetFilename() : "(no file item)";
    }
    std::string TitleOfPlayer(int32_t player) {
        TRef<IPlaylistItem> item = control->GetPlayer(player).GetItem();
        return item ? item->GetTitle() : "";
    }
};

TEST_F(FileActionsTest, PlayFileInAssistModeInsertsAtTheNextIndexAndStartsNothing) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string wav = WriteWav("jingle.wav");
    quietPasses = true; // the history stays, no player loads by itself
    MakeEngine(false);
    auto items = AppendItems(3);
    control->MoveToHistory(items[0]);
    clock.WaitUntilSettled();
    const int32_t next = control->GetNextIndex();
    ASSERT_EQ(next, 1) << "after the history";
    const int32_t count = control->GetCount();

    RunInList(FileAction<TPlayFileAction>(wav));
    ASSERT_EQ(control->GetCount(), count + 1);
    EXPECT_EQ(FileOf(*control, next), wav);
    EXPECT_NEAR(control->GetItem(next)->GetDuration(), 60.0, 0.1) << "the file was read";
    EXPECT_TRUE(Starts().empty()) << "outside automation AutomationPlay starts nothing";
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
}

TEST_F(FileActionsTest, PlayFileStartsAStoppedAutomationWithTheFile) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string wav = WriteWav("jingle.wav");
    MakeEngine(true);
    AppendItems(2);
    clock.WaitUntilSettled();
    ASSERT_FALSE(control->GetAutomationPlaying());

    RunInList(FileAction<TPlayFileAction>(wav));
    EXPECT_TRUE(control->GetAutomationPlaying());
    EXPECT_EQ(FileOf(*control, 0), wav) << "nothing was history, so the file is first";
    const std::string title = control->GetItem(0)->GetTitle();
    ASSERT_FALSE(Starts().empty());
    EXPECT_EQ(Starts().front().substr(0, title.size() + 1), title + "@");
}

TEST_F(FileActionsTest, PlayFileOnAPlayingAutomationStartsTheFileAtOnce) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string wav = WriteWav("jingle.wav");
    PlayFirstOfThree();

    RunInList(FileAction<TPlayFileAction>(wav));
    EXPECT_EQ(FileOf(*control, 1), wav) << "right after the playing item";
    const std::string title = control->GetItem(1)->GetTitle();
    const auto starts = Starts();
    ASSERT_EQ(starts.size(), 2u) << "AutomationNext starts the file now, not after item 1";
    EXPECT_EQ(starts[1].substr(0, starts[1].find('/')), title + "@" + std::to_string(Elapsed()));
    EXPECT_EQ(control->GetItem(2)->GetTitle(), "2") << "item 2 waits behind the file";
}

TEST_F(FileActionsTest, InsertFileOnAPlayingAutomationOnlyInserts) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string wav = WriteWav("jingle.wav");
    PlayFirstOfThree();
    const int32_t next = control->GetNextIndex();

    RunInList(FileAction<TInsertFileAction>(wav));
    EXPECT_EQ(FileOf(*control, next), wav);
    EXPECT_EQ(Starts().size(), 1u) << "nothing starts by the insert";
    RunTo(29000); // item 1's start-next point is at 28 s
    const auto starts = Starts();
    ASSERT_EQ(starts.size(), 2u) << ::testing::PrintToString(starts);
    EXPECT_EQ(starts[1].substr(0, starts[1].find('/')),
              control->GetItem(next)->GetTitle() + "@28000");
}

TEST_F(FileActionsTest, AnInvalidPlaylistChangesNothingAndTheListTurnsToItsEmergencyActions) {
    KESTROVA_REQUIRE_TOOL("sox");
    const std::string wav = WriteWav("jingle.wav");
    MakeEngine(false, 3);
    AppendItems(2);
    clock.WaitUntilSettled();
    struct TCase {
        int32_t playlist;  // the action's
        int32_t iPlaylist; // the list's caller's
        int32_t invalid;
    };
    for (const TCase& c : {TCase{5, 0, 5}, TCase{-1, 3, 3}, TCase{-1, -1, -1}}) {
        TActionJournal::Clear();
        RunInList(FileAction<TInsertFileAction>(wav, c.playlist), c.iPlaylist);
        ASSERT_FALSE(ErrorLines().empty());
        EXPECT_EQ(ErrorLines().back(), "Error executing action Insert file (" + wav +
                                           "): Invalid playlist " + std::to_string(c.invalid));
        EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
    }
    EXPECT_EQ(control->GetCount(), 2);
    EXPECT_EQ(others[0]->GetCount(), 0);
    EXPECT_EQ(others[1]->GetCount(), 0);

    // The caller's playlist is used when the action names none.
    TActionJournal::Clear();
    RunInList(FileAction<TInsertFileAction>(wav), 2);
    ASSERT_EQ(others[1]->GetCount(), 1);
    EXPECT_EQ(FileOf(*others[1], 0), wav);
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"ordinary after"});
}

TEST_F(FileActionsTest, AMissingFileFailsAfterTheBracketIsClosedAndLeavesThePlaylistAsItWas) {
    MakeEngine(true);
    AppendItems(2);
    clock.WaitUntilSettled();
    const std::string before = Titles();
    const std::string missing = folder.File("missing.wav");
    // When the emergency action runs, another thread must get the playlist's lock: the failing
    // action has closed its bracket.
    bool lockFree = false;
    TActionJournal::SetOnExecute([&](const std::string& title) {
        if (title != "emergency")
            return;
        auto other = std::async(std::launch::async, [&] { TUpdateBracket bracket(control.get()); });
        lockFree = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    RunInList(FileAction<TPlayFileAction>(missing));
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(Titles(), before);
    EXPECT_FALSE(control->GetAutomationPlaying())
        << "the file action stopped before AutomationPlay";
    ASSERT_FALSE(ErrorLines().empty());
    EXPECT_EQ(ErrorLines().back(), "Error executing action Play file (" + missing +
                                       "): Cannot open file \"" + missing + "\".");
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"emergency"});
}

TEST_F(FileActionsTest, AFileNameWithVariablesUsesTheClockPlusBothOffsets) {
    KESTROVA_REQUIRE_TOOL("sox");
    MakeEngine(false);
    SetProgramClock(23, 30, 0); // 2026-03-02
    const std::string pattern = folder.File("%Y%M%D-%h%m.wav");
    // 23:30 + 1200 s of the action + 1500 s of the caller: 00:15 of the next day.
    const std::string expected = WriteWav("20260303-0015.wav", 1);
    TRef<TInsertFileAction> action = FileAction<TInsertFileAction>(pattern);
    action->SetTimeOffset(1200);
    action->SetUseVariables(true);
    RunInList(action, 0, 1500);
    ASSERT_EQ(control->GetCount(), 1) << (ErrorLines().empty() ? "" : ErrorLines().back());
    EXPECT_EQ(FileOf(*control, 0), expected);

    // Without UseVariables the name is taken as it stands, and there is no such file.
    action->SetUseVariables(false);
    RunInList(action, 0, 1500);
    EXPECT_EQ(control->GetCount(), 1);
    ASSERT_FALSE(ErrorLines().empty());
    EXPECT_NE(ErrorLines().back().find("Cannot open file \"" + pattern + "\"."), std::string::npos);
}

} // namespace
} // namespace kestrova::test
