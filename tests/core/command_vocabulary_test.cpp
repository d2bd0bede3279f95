/*
 * Builds the list of remote command texts from engine counts and checks which texts appear for
 * which counts. A fake engine supplies the players per playlist and the cart players; the
 * vocabulary turns them into texts, adds further words and hands out a sorted string list. The
 * helpers copy that list into a plain vector, on which the tests look for whole texts or prefixes.
 * Playlists and players are numbered from 1 in the texts but asked for from 0.
 */
#include "core/command_vocabulary.h"
#include "core/ref_counted.h"
#include "core/strings_adapter.h"
#include "core/text_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

// Engine counts as a test sets them: player counts per playlist and the cart player count.
class TFakeEngineInfo final : public TRefCounted, public IEngineInfo {
public:
    TFakeEngineInfo(std::vector<int32_t> players, int32_t cartPlayers)
        : m_players(std::move(players)), m_cartPlayers(cartPlayers) {}
    int32_t GetPlaybackControlCount() override { return static_cast<int32_t>(m_players.size()); }
    // at() throws for an index without a playlist, so a caller that counts from 1 fails here
    // instead of reading past the end.
    int32_t GetPlayerCount(int32_t iIndex) override { return m_players.at(iIndex); }
    int32_t GetCartPlayerCount() override { return m_cartPlayers; }
    // Ignored: the counts stay as the constructor got them.
    void SetCartPlayerCount(int32_t) override {}

private:
    std::vector<int32_t> m_players;
    int32_t m_cartPlayers;
};

std::vector<std::string> Texts(const TRef<IStrings>& list) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        texts.push_back(list->GetItem(i));
    return texts;
}

// The texts are copied out, so the vocabulary and the fake may end with this call.
std::vector<std::string> BuiltIn(std::vector<int32_t> players, int32_t cartPlayers) {
    TCommandVocabulary vocabulary;
    TFakeEngineInfo info(std::move(players), cartPlayers);
    vocabulary.AddBuiltInCommands(info);
    return Texts(vocabulary.ToStrings());
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::vector<std::string> StartingWith(const std::vector<std::string>& texts,
                                      const std::string& prefix) {
    std::vector<std::string> found;
    // rfind with position 0 can match only at the start, which makes it a prefix test that does
    // not search the rest of the text.
    for (const auto& text : texts)
        if (text.rfind(prefix, 0) == 0)
            found.push_back(text);
    return found;
}

TEST(CommandVocabularyTest, DefaultCountsGiveEveryTextOnceInSortedOrder) {
    // The configuration's defaults: one playlist of two players, a cart wall of 3 x 2.
    std::vector<std::string> texts = BuiltIn({2}, 6);
    // Pins the total for these counts, so a command added to or dropped from the built-in set has
    // to be reflected here and in the 478 further down.
    EXPECT_EQ(texts.size(), 477u);
    // Strictly less for each neighbouring pair proves two things at once: the order, and that no
    // text occurs twice, as equal neighbours would compare as 0.
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_LT(CompareText(texts[i - 1], texts[i]), 0) << texts[i - 1] << " / " << texts[i];
    for (const char* expected :
         {"PLAYER 1-1 OPTION AutoLoad ON", "PLAYER 1-2 OPTION ResetHook ON/OFF",
          "PLAYLIST 1 OPTION LiveBacktiming OFF", "PLAYLIST 1 OPTION AutomationSinglePlayer ON",
          "PFL CUEIN PLUS", "PFL END MON", "AUTOMATION 1 FORCENEXT", "ON/OFF AIR",
          "PLAYER 1-2 START/FADEOUT", "EXTRAPFL SAVE KMD", "ALL PLAYERS STOP"})
        EXPECT_TRUE(Holds(texts, expected)) << expected;
    EXPECT_FALSE(Holds(texts, "PLAYLIST 1 OPTION AllowAutomation ON"))
        << "remotes do not switch the first playback control option";
    EXPECT_FALSE(Holds(texts, "PLAYER 1-1 NEXT")) << "NEXT and PREVIOUS belong to cart players";
}

TEST(CommandVocabularyTest, PlayersFollowThePlayerCountOfEachPlaylist) {
    std::vector<std::string> texts = BuiltIn({2, 2}, 0);
    for (const char* expected : {"PLAYER 1-1 START", "PLAYER 1-2 CLOSE", "PLAYER 2-1 VOLUME",
                                 "PLAYER 2-2 CLOSE", "AUTOMATION 2 BREAK", "PLAYLIST 2 SWAP 1 2"})
        EXPECT_TRUE(Holds(texts, expected)) << expected;
    EXPECT_TRUE(StartingWith(texts, "PLAYER 1-3").empty());
    EXPECT_TRUE(StartingWith(texts, "PLAYER 3-").empty());

    // The player count is asked with the playlist's 0-based index.
    std::vector<std::string> uneven = BuiltIn({1, 3}, 0);
    // Playlist 1 has one player and playlist 2 has three. Asking with the 1-based number would
    // give playlist 1 the count of playlist 2, and "PLAYER 1-2" would appear.
    EXPECT_TRUE(StartingWith(uneven, "PLAYER 1-2").empty());
    EXPECT_FALSE(StartingWith(uneven, "PLAYER 2-3").empty());
}

TEST(CommandVocabularyTest, SwapsNamePairsOfPlayersInOrder) {
    std::vector<std::string> texts = BuiltIn({3}, 0);
    // Three players give three pairs with the lower number first; the reverse, such as "2 1", is
    // not offered. A single player has no partner and so gives no swap at all.
    EXPECT_EQ(StartingWith(texts, "PLAYLIST 1 SWAP"),
              (std::vector<std::string>{"PLAYLIST 1 SWAP 1 2", "PLAYLIST 1 SWAP 1 3",
                                        "PLAYLIST 1 SWAP 2 3"}));
    EXPECT_TRUE(StartingWith(BuiltIn({1}, 0), "PLAYLIST 1 SWAP").empty());
}

TEST(CommandVocabularyTest, CartWallCommandsOnlyWithCartPlayers) {
    EXPECT_TRUE(StartingWith(BuiltIn({2}, 0), "CARTWALL").empty());

    std::vector<std::string> texts = BuiltIn({2}, 6);
    EXPECT_TRUE(Holds(texts, "CARTWALL LOAD SET ")) << "the trailing blank stays";
    EXPECT_FALSE(Holds(texts, "CARTWALL LOAD SET"));
    for (const char* expected : {"CARTWALL 6 OPTION HookMode ON/OFF", "CARTWALL 1 PREVIOUS",
                                 "CARTWALL 3 VOLUME xxx", "CARTWALL VOLUME xxx"})
        EXPECT_TRUE(Holds(texts, expected)) << expected;
    EXPECT_FALSE(Holds(texts, "CARTWALL 1 OPTION AutoLoad ON")) << "cart players have 4 options";
    // Six cart players are numbered 1 to 6, so 7 is the first number without commands.
    EXPECT_TRUE(StartingWith(texts, "CARTWALL 7").empty());
}

TEST(CommandVocabularyTest, WordsEqualWithoutRegardToCaseAreHeldOnce) {
    TCommandVocabulary vocabulary;
    TFakeEngineInfo info({2}, 6);
    vocabulary.AddBuiltInCommands(info);
    TRef<IStrings> first = TStringsAdapter::Create();
    first->Add("on air");
    first->Add("MY WORD");
    TRef<IStrings> second = TStringsAdapter::Create();
    second->Add("my word");
    vocabulary.AddWords(*first);
    vocabulary.AddWords(*second);

    std::vector<std::string> texts = Texts(vocabulary.ToStrings());
    // 477 built-in texts plus one. "on air" meets the built-in "ON AIR", "MY WORD" is new, and "my
    // word" from the second list equals it. The spelling that came first is kept, as the checks
    // below show.
    EXPECT_EQ(texts.size(), 478u);
    EXPECT_TRUE(Holds(texts, "ON AIR"));
    EXPECT_FALSE(Holds(texts, "on air"));
    EXPECT_TRUE(Holds(texts, "MY WORD"));
    EXPECT_FALSE(Holds(texts, "my word"));
    EXPECT_TRUE(vocabulary.ToStrings()->GetSorted());
}

} // namespace
} // namespace kestrova::test
