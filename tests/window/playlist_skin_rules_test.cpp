// The playlist view's pure rules: skin keys becoming row rules, matching rows, the built-in fonts,
// the row state and the state text of the time column.

#include "window/playlist_skin_rules.h"

#include "core/enum_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace kestrova::test {
namespace {

// Checks the functions that turn skin keys into rules and row facts into colours, fonts, states
// and texts, with no window or engine involved. One table of keys feeds a parameterised test that
// compares the parsed rule field by field; the next tests add keys to a TPlaylistSkinRules and
// read back the colour or font it gives for a row. The last two run local tables through
// PlaylistRowState and PlaylistStateText. Inside a test the row facts and rules build up step by
// step, so moving a statement changes what the later expectations see.
struct TSkinKeyCase {
    const char* key;
    bool valid;
    TPlaylistSkinRuleKind kind;
    bool alternate;
    // An empty optional, here and in the fields below, means that the key names no such qualifier.
    // The test compares it as such, so a parser that filled in a default, for example level 0,
    // would fail.
    std::optional<TPlayerState> state;
    std::optional<TPlaylistItemType> itemType;
    std::optional<TPlaylistItemCategory> category;
    std::optional<TPlaylistFontCategory> font;
    std::optional<int> level;
};

// The accepted keys show the order of the parts: Alternate, state, item type, category, font, then
// the property. PlayingMusicTitleFontSize1 splits into psPlaying, pitMusic, plfcTitle, srkFontSize
// and level 1. The level ends a font key but stands before RowColor in Music2RowColor.
// MusicPlayingRowColor fails because the type comes before the state, and playingRowColor because
// case counts.
const TSkinKeyCase kSkinKeyCases[] = {
    {"AlternateRowColor", true, srkRowColor, true, {}, {}, {}, {}, {}},
    {"HistoryFontColor", true, srkFontColor, false, psHistory, {}, {}, {}, {}},
    {"PlayingMusicTitleFontSize1", true, srkFontSize, false, psPlaying, pitMusic, {}, plfcTitle, 1},
    {"BreakRowColor", true, srkRowColor, false, {}, pitBreak, {}, {}, {}},
    {"FileRowColor", true, srkRowColor, false, {}, {}, picFile, {}, {}},
    {"MusicTitleFontSize1", true, srkFontSize, false, {}, pitMusic, {}, plfcTitle, 1},
    {"Music2RowColor", true, srkRowColor, false, {}, pitMusic, {}, {}, 2},
    {"LoadedRowColor", true, srkRowColor, false, psLoaded, {}, {}, {}, {}},
    {"UnderrunRowColor", true, srkRowColor, false, psUnderrun, {}, {}, {}, {}},
    {"RegionFontName", true, srkFontName, false, psRegion, {}, {}, {}, {}},
    {"PlayerNameFontStyle", true, srkFontStyle, false, {}, {}, {}, plfcPlayerName, {}},
    {"AlternateNextJingleDummyWarningFontColor3", true, srkFontColor, true, psNext, pitJingle,
     picDummy, plfcWarning, 3},
    // A font name is no qualifier of a row colour.
    {"TitleRowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"FooRowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"playingRowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"MusicPlayingRowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"RowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"BackgroundColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"SelectedFontColor", false, srkFontColor, false, {}, {}, {}, {}, {}},
    {"OverlayFontSize", false, srkFontSize, false, {}, {}, {}, {}, {}},
    {"Music RowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
    {"Music99999999999RowColor", false, srkRowColor, false, {}, {}, {}, {}, {}},
};

class PlaylistSkinKeys : public ::testing::TestWithParam<TSkinKeyCase> {};

TEST_P(PlaylistSkinKeys, ParseIntoTheirQualifiersOrAreIgnored) {
    const TSkinKeyCase& c = GetParam();
    // One value serves all the keys, because only the key decides here whether a rule comes back;
    // the values have a test of their own.
    const auto rule = ParsePlaylistSkinRule(c.key, "1");
    // A fatal check, so a key accepted or refused against the table stops here and the fields
    // below are not compared.
    ASSERT_EQ(rule.has_value(), c.valid) << c.key;
    // A refused key ends here, so the remaining columns in its table row are fillers and state
    // nothing about the parser.
    if (!rule)
        return;
    EXPECT_EQ(rule->kind, c.kind);
    EXPECT_EQ(rule->alternate, c.alternate);
    EXPECT_EQ(rule->state, c.state);
    EXPECT_EQ(rule->itemType, c.itemType);
    EXPECT_EQ(rule->category, c.category);
    EXPECT_EQ(rule->font, c.font);
    EXPECT_EQ(rule->level, c.level);
}

INSTANTIATE_TEST_SUITE_P(Table, PlaylistSkinKeys, ::testing::ValuesIn(kSkinKeyCases));

TEST(PlaylistSkinRuleValues, ColoursSizesNamesAndStylesReadTheirValues) {
    EXPECT_EQ(ParsePlaylistSkinRule("PlayingRowColor", "#00FF00")->color, 0x00FF00u);
    // The text gives red first, but the number holds red in its lowest byte, so #FF0000 reads as
    // 0x0000FF. Pure green looks the same in both orders and could not show the swap.
    EXPECT_EQ(ParsePlaylistSkinRule("PlayingRowColor", "#FF0000")->color, 0x0000FFu);
    // An unreadable value does not refuse the rule: the key alone makes it valid, and the colour
    // falls back to 0, as the size does for "x" below.
    EXPECT_EQ(ParsePlaylistSkinRule("PlayingRowColor", "rubbish")->color, 0u);
    EXPECT_EQ(ParsePlaylistSkinRule("TitleFontSize", "30")->number, 30);
    EXPECT_EQ(ParsePlaylistSkinRule("TitleFontSize", "x")->number, 0);
    EXPECT_EQ(ParsePlaylistSkinRule("TitleFontName", "Liberation Serif")->name, "Liberation Serif");
    EXPECT_EQ(ParsePlaylistSkinRule("TitleFontStyle", "3")->number, 3);
}

TEST(PlaylistSkinRuleMatching, EveryCarriedQualifierMustEqualTheRowsAndTheLastMatchWins) {
    TPlaylistSkinRules rules;
    EXPECT_TRUE(rules.Add("AlternateRowColor", "#C0C0C0"));
    EXPECT_TRUE(rules.Add("PlayingRowColor", "#00FF00"));
    // Add reports whether the key was understood. The refused key leaves no entry behind, so four
    // calls give a count of 3.
    EXPECT_FALSE(rules.Add("FooRowColor", "#FF0000"));
    EXPECT_TRUE(rules.Add("Music1RowColor", "#0000FF"));
    EXPECT_EQ(rules.Count(), 3u);
    TPlaylistRowFacts row;
    // Default facts satisfy none of the three rules, so the colour handed in as the fallback comes
    // back unchanged.
    EXPECT_EQ(rules.RowColor(row, 0xFFFFFF), 0xFFFFFFu);
    row.odd = true;
    EXPECT_EQ(rules.RowColor(row, 0xFFFFFF), 0xC0C0C0u);
    row.state = psPlaying; // both match: the later rule wins
    EXPECT_EQ(rules.RowColor(row, 0xFFFFFF), 0x00FF00u);
    // Clears odd and the playing state, which would otherwise keep the first two rules matching
    // and hide what the Music1 rule does.
    row = {};
    row.itemType = pitMusic;
    EXPECT_EQ(rules.RowColor(row, 0xFFFFFF), 0xFFFFFFu) << "level 0 is no level 1";
    row.level = 1;
    // The row is now music on level 1, so the last rule applies; its #0000FF becomes 0xFF0000 with
    // blue in the high byte.
    EXPECT_EQ(rules.RowColor(row, 0xFFFFFF), 0xFF0000u);
}

TEST(PlaylistSkinRuleFonts, BuiltInFontsThenNameSizeColourAndStyleRules) {
    TPlaylistSkinRules rules;
    TPlaylistRowFacts row;
    // No rule has been added yet, so the values up to the first Add are the built-in ones that the
    // rules later override.
    TPlaylistRowFont font = rules.RowFont(row, plfcTitle);
    EXPECT_EQ(font.name, "Arial");
    EXPECT_EQ(font.size, 16);
    EXPECT_EQ(font.color, 0u);
    EXPECT_EQ(font.style, 0);
    EXPECT_EQ(rules.RowFont(row, plfcBacktiming).size, 12);
    EXPECT_EQ(rules.RowFont(row, plfcBacktiming).style, kPlaylistFontBold);
    EXPECT_EQ(rules.RowFont(row, plfcPlayerName).style, kPlaylistFontBold);
    EXPECT_EQ(rules.RowFont(row, plfcComment).size, 12);
    // One level down the built-in title shrinks from 16 to 12, which is the size the level 1
    // checks below compare against.
    row.level = 1;
    EXPECT_EQ(rules.RowFont(row, plfcTitle).size, 12);
    row.level = 0;
    // The built-in colour depends on the state even without a rule: grey for history and white for
    // an underrun, instead of 0.
    row.state = psHistory;
    EXPECT_EQ(rules.RowFont(row, plfcTitle).color, 0x808080u);
    row.state = psUnderrun;
    EXPECT_EQ(rules.RowFont(row, plfcTitle).color, 0xFFFFFFu);

    // Each of these rules sets a single property, so the title font is put together from several
    // matching rules plus the built-in values for the rest.
    rules.Add("HistoryFontColor", "#0000FF");
    rules.Add("TitleFontName", "Liberation Serif");
    rules.Add("TitleFontStyle", "2");
    rules.Add("MusicTitleFontSize1", "30");
    row.state = psHistory;
    font = rules.RowFont(row, plfcTitle);
    // The history rule replaces the built-in 0x808080 for this state.
    EXPECT_EQ(font.color, 0xFF0000u);
    EXPECT_EQ(font.name, "Liberation Serif");
    EXPECT_EQ(font.style, 2);
    // A rule that names the title leaves the other fonts alone, so the artist keeps the built-in
    // name.
    EXPECT_EQ(rules.RowFont(row, plfcArtist).name, "Arial");
    row.itemType = pitMusic;
    row.level = 1;
    // The size rule needs music, title and level 1 together. The artist on the same row lacks the
    // title part and stays at the built-in 12.
    EXPECT_EQ(rules.RowFont(row, plfcTitle).size, 30);
    EXPECT_EQ(rules.RowFont(row, plfcArtist).size, 12);
}

TEST(PlaylistSkinRuleFonts, PlayingRulesBelowTheTopLevelAreAcceptedButMatchNoRealRow) {
    // Rows below the top level are only ever history or empty, so a key that asks for a playing
    // row one level down parses but never applies.
    TPlaylistSkinRules rules;
    ASSERT_TRUE(rules.Add("PlayingMusicTitleFontSize1", "30"));
    for (TPlayerState state : {psHistory, psEmpty}) {
        TPlaylistRowFacts row;
        row.state = state;
        row.itemType = pitMusic;
        row.level = 1;
        // 12 is the built-in title size on level 1, so seeing it rather than 30 shows that the
        // rule was passed over.
        EXPECT_EQ(rules.RowFont(row, plfcTitle).size, 12) << PlayerStateToStr(state);
    }
}

struct TRowStateCase {
    const char* name;
    TPlaylistRowPlayer row;
    TPlayerState expected;
};

// Builds a row from the defaults and lets the callback change only what a case is about, so the
// table shows just the differences. The idle case changes nothing and gives psEmpty.
TPlaylistRowPlayer RowStateInput(std::function<void(TPlaylistRowPlayer&)> change) {
    TPlaylistRowPlayer row;
    change(row);
    return row;
}

TEST(PlaylistRowStates, FollowTheItemAndItsPlayer) {
    // The order of precedence shows in the combined cases: a row no longer in the list is empty,
    // the state of an assigned player beats an error flag, and PFL beats next.
    const TRowStateCase cases[] = {
        {"gone", RowStateInput([](auto& r) { r.inList = false; }), psEmpty},
        {"idle", RowStateInput([](auto&) {}), psEmpty},
        {"history", RowStateInput([](auto& r) { r.itemState = pisHistory; r.player = 0; }),
         psHistory},
        {"error", RowStateInput([](auto& r) { r.flags = {pisfError}; }), psError},
        {"prebuffer error", RowStateInput([](auto& r) { r.flags = {pisfPrebufferError}; }),
         psError},
        {"overflow", RowStateInput([](auto& r) { r.flags = {pisfOverflow}; }), psOverflow},
        {"error in a player", RowStateInput([](auto& r) {
             // The flag alone would give psError, as in the earlier case; with a player assigned,
             // that player's psLoaded is reported instead.
             r.flags = {pisfError};
             r.player = 1;
             r.playerState = psLoaded;
         }),
         psLoaded},
        {"playing", RowStateInput([](auto& r) { r.player = 0; r.playerState = psPlaying; }),
         psPlaying},
        {"next", RowStateInput([](auto& r) {
             r.player = 0;
             r.playerState = psLoaded;
             r.next = true;
         }),
         psNext},
        {"PFL and next", RowStateInput([](auto& r) {
             r.player = 0;
             r.playerState = psLoaded;
             r.next = true;
             r.pfl = true;
         }),
         psPFL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistRowState(c.row), c.expected) << c.name;
}

TEST(PlaylistStateTexts, OneTableOverThePlayerStates) {
    struct TCase {
        TPlayerState state;
        bool pfl, next, automation;
        const char* plain;
        const char* withName;
    };
    const TCase cases[] = {
        {psEmpty, false, false, false, "EMPTY", "EMPTY - A"},
        {psLoading, false, false, false, "LOAD", "LOAD - A"},
        {psLoaded, true, true, true, "PFL", "PFL - A"},
        {psLoaded, false, true, true, "NEXT", "NEXT - A"},
        {psLoaded, false, false, true, "AUTO", "AUTO - A"},
        {psLoaded, false, false, false, "A", "A"},
        {psPlaying, false, false, false, "ON AIR", "ON AIR - A"},
        {psFading, false, false, false, "FADE", "FADE - A"},
        {psEOF, false, false, false, "EOF", "EOF - A"},
        {psError, false, false, false, "ERROR", "ERROR - A"},
        {psPaused, false, false, false, "PAUSE", "PAUSE - A"},
        {psStopped, false, false, false, "STOP", "STOP - A"},
        {psHistory, false, false, false, "???", "??? - A"},
    };
    for (const auto& c : cases) {
        TPlaylistStateTextFacts facts;
        facts.hasPlayer = true;
        facts.playerState = c.state;
        facts.pfl = c.pfl;
        facts.next = c.next;
        facts.automation = c.automation;
        facts.caption = "A";
        EXPECT_EQ(PlaylistStateText(facts), c.plain) << PlayerStateToStr(c.state);
        // The same facts are read a second time with only this option changed, so any difference
        // in the text comes from the added name.
        facts.withPlayerName = true;
        EXPECT_EQ(PlaylistStateText(facts), c.withName) << PlayerStateToStr(c.state);
    }
    // Without a player there is no name to append even though the option is on. The text is then
    // empty unless the row is a break or a command.
    TPlaylistStateTextFacts none;
    none.withPlayerName = true;
    EXPECT_EQ(PlaylistStateText(none), "");
    none.isBreak = true;
    EXPECT_EQ(PlaylistStateText(none), "BREAK");
    none.isBreak = false;
    none.isCommand = true;
    EXPECT_EQ(PlaylistStateText(none), "COMMAND");
}

} // namespace
} // namespace kestrova::test
