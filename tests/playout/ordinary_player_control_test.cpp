// Players of a playout playlist: their settings section, captions, command IDs, device nodes and
// the lock they share with the playlist.

#include "support/player_fixture.h"
#include "playout/ordinary_player_control.h"

#include <optional>

namespace kestrova::test {
namespace {

// Checks what players of a playout playlist read from the settings file, how they are named and
// addressed, which device nodes they register and that they use the lock given to them.
// NewOrdinary makes a player from a playlist and a player index, both counted from zero, and keeps
// it in a list until the test or TearDown clears that. Settings are written before the player is
// made, because a new player is expected to have them already.
class OrdinaryPlayerControlTest : public PlayerFixture {
protected:
    // The list holds pointers, so a returned reference stays valid when more players are added;
    // clearing the list ends it.
    TOrdinaryPlayerControl& NewOrdinary(int32_t playlistIndex, int32_t playerIndex,
                                        TRef<IMutex> lock = nullptr) {
        ordinary.push_back(
            NewPlayerControl<TOrdinaryPlayerControl>(Inst(), playlistIndex, playerIndex, lock));
        return *ordinary.back();
    }
    void WriteSettings(const std::string& text) { WriteBytes(folder.Path() + "/Kestrova.ini", text); }

    // The readable path of a node, empty when there is none.
    std::string NodePath(const std::string& id) {
        for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string nodeID, defaultID, path;
            TGUID filter;
            deviceConfig->GetNode(i, type, nodeID, defaultID, path, filter);
            if (nodeID == id) return path;
        }
        return "";
    }

    void TearDown() override {
        clock.WaitUntilSettled();
        // The players go before the base fixture takes down what they were built on.
        ordinary.clear();
        PlayerFixture::TearDown();
    }

    std::vector<TPlayerControlPtr<TOrdinaryPlayerControl>> ordinary;
};

TEST_F(OrdinaryPlayerControlTest, DefaultSettings) {
    TOrdinaryPlayerControl& a = NewOrdinary(0, 0);
    TOrdinaryPlayerControl& b = NewOrdinary(0, 1);
    EXPECT_EQ(a.GetCaption(), "A");
    EXPECT_EQ(b.GetCaption(), "B");
    EXPECT_EQ(a.GetColor(), 255);
    EXPECT_EQ(a.GetEOFWarning(), 0.0);
    EXPECT_EQ(a.GetOptions().Bits(), 0x12C79u);
    EXPECT_EQ(a.GetAutoLoadItemTypes(), AllEnumValues<TPlaylistItemType>());
    EXPECT_EQ(a.GetCommandID(), "PLAYER 1-1");
    EXPECT_EQ(b.GetCommandID(), "PLAYER 1-2");
    EXPECT_EQ(a.GetPlayerType(), ptOrdinaryPlayer);
    EXPECT_EQ(a.GetPlaybackControlIndex(), 0);
    // Captions are letters as long as the alphabet lasts, so index 25 is the last with one and
    // index 26 shows its number. Command IDs count from one: playlist 1, player 26 becomes "PLAYER
    // 2-27".
    EXPECT_EQ(NewOrdinary(1, 26).GetCaption(), "26");
    EXPECT_EQ(ordinary.back()->GetCommandID(), "PLAYER 2-27");
}

TEST_F(OrdinaryPlayerControlTest, SettingsOfItsSection) {
    // The section name uses the zero-based indexes, so this one belongs to the second player and
    // the first must keep its defaults.
    WriteSettings("[Player0_1]\nName=Studio\nEOFWarning=15\nAutoLoad=off\n"
                  "AutoLoadItemTypes=Jingle\n");
    NewOrdinary(0, 0);
    TOrdinaryPlayerControl& player = NewOrdinary(0, 1);
    EXPECT_EQ(ordinary[0]->GetCaption(), "A");
    EXPECT_EQ(player.GetCaption(), "Studio");
    EXPECT_EQ(player.GetEOFWarning(), 15.0);
    // AutoLoad=off takes out this one option and leaves the other defaults in place.
    EXPECT_EQ(player.GetOptions(), TPlayerControl::kInitialOptions - TPlayerControlOptions{poAutoLoad});
    EXPECT_EQ(player.GetAutoLoadItemTypes(), TPlaylistItemTypes{pitJingle});
}

TEST_F(OrdinaryPlayerControlTest, EveryOptionChangesAtRunTime) {
    TOrdinaryPlayerControl& player = NewOrdinary(0, 0);
    EXPECT_EQ(player.GetRuntimeOptions(), AllEnumValues<TPlayerControlOption>());
    player.ExecuteCommand("PLAYER 1-1 OPTION AutoLoad OFF");
    EXPECT_FALSE(player.GetOptions().Contains(poAutoLoad));
    player.ExecuteCommand("PLAYER 1-1 OPTION HistoryOnCloseLoaded ON");
    EXPECT_TRUE(player.GetOptions().Contains(poHistoryOnCloseLoaded));
}

TEST_F(OrdinaryPlayerControlTest, DeviceNodes) {
    {
        TOrdinaryPlayerControl& player = NewOrdinary(0, 0);
        // The node ID counts from zero, the readable path from one.
        EXPECT_EQ(NodePath("Player0_0"), "Playlist 1\\Player 1\\Playback");
        EXPECT_EQ(NodePath("Player0_0_PFL"), "Playlist 1\\Player 1\\PFL");
        // Without an assignment the PFL output is the player's own.
        EXPECT_EQ(deviceConfig->GetPlaybackDevice("Player0_0_PFL").get(),
                  deviceConfig->GetPlaybackDevice("Player0_0").get());
        EXPECT_EQ(player.GetPFLDevice().get(), player.GetPlaybackDevice().get());
    }
    // Destroying the player must take both of its nodes away. The reference from the block above
    // has ended with its scope.
    ordinary.clear();
    EXPECT_EQ(NodePath("Player0_0"), "");
    EXPECT_EQ(NodePath("Player0_0_PFL"), "");
}

TEST_F(OrdinaryPlayerControlTest, SharedLockKeepsOtherThreadsOut) {
    TRef<IMutex> lock(new TMutex());
    TOrdinaryPlayerControl& player = NewOrdinary(0, 0, lock);
    // Declared outside the block so that the reader outlives the lock held there: it must be seen
    // waiting first and can finish only after the release.
    std::optional<TBlockedReader> reader;
    {
        TWriteLock held(lock);
        reader.emplace([&] { player.GetState(); });
        EXPECT_TRUE(reader->StillWaiting());
    }
    EXPECT_TRUE(reader->Finish());
}

} // namespace
} // namespace kestrova::test
