/*
 * Checks the cue sheet that a multi-playlist makes from its entries, first as text and then
 * through the command-line tools cuebreakpoints and cueprint. AddEntry places items on the
 * timeline, and Lines asks for the sheet with a fixed choice of regions and types and copies it
 * into a vector, so that tests can compare it whole or by line index.
 */
#include "multi_playlist_test_support.h"

namespace kestrova::test {

namespace {

class CueSheetWriterTest : public TCueableFixture {
protected:
    void SetUp() override {
        TCueableFixture::SetUp();
        multi = New<TMultiPlaylist>(Inst());
    }
    void TearDown() override {
        multi = nullptr;
        TCueableFixture::TearDown();
    }
    // An entry at offset + Cue In 5 s on the timeline, of the given type and region.
    void AddEntry(TTimeValue start, const std::string& title, const std::string& artist,
                  TPlaylistItemType type = pitMusic, TRegion region = 0) {
        auto item = NewCueable(600);
        item->SetTitle(title);
        if (!artist.empty())
            item->GetArtists()->Add(artist);
        item->SetItemType(type);
        item->SetCuePosition(ptCueIn, 5);
        // The item begins 5 s early so that its Cue In lands on start: for 65.5 the offset is
        // 60.5, and for 0 it is -5.
        multi->AddItem(TRef<IPlaylistItem>(item.get()), start - 5, false, region, 0);
    }
    std::vector<std::string> Lines(TTimeValue minCueIn = 0) {
        TRegions regions;
        regions.set(0);
        regions.set(1);
        TRef<IStrings> sheet =
            multi->CreateCueSheet("/out/mix.wav", minCueIn, regions, {pitMusic, pitJingle});
        std::vector<std::string> lines;
        for (int32_t i = 0; i < sheet->GetCount(); ++i)
            lines.push_back(sheet->GetItem(i));
        return lines;
    }

    TRef<TMultiPlaylist> multi;
};

} // namespace

TEST_F(CueSheetWriterTest, OneTrackPerEntryInList) {
    AddEntry(0, "Say \"Hi\"", "A");
    AddEntry(30, "News", "", pitNews);     // another type: no lines, no number
    AddEntry(40, "Regional", "", pitMusic, 2); // another region
    AddEntry(65.5, "Two", "B", pitJingle, 1);
    AddEntry(3782.5, "Three\r\nlines", "C");
    // A cue sheet counts 75 frames a second and the fraction is cut off: 65.5 s is 1 min 5 s and
    // 37.5 frames, written 01:05:37. Minutes run on past 59, so 3782.5 s gives 63:02:37. CR and LF
    // each become a space.
    const std::vector<std::string> expected = {
        "FILE \"mix.wav\" WAVE",
        "  TRACK 01 AUDIO",
        "    TITLE \"Say 'Hi'\"",
        "    PERFORMER \"A\"",
        "    INDEX 01 00:00:00",
        "  TRACK 02 AUDIO",
        "    TITLE \"Two\"",
        "    PERFORMER \"B\"",
        "    INDEX 01 01:05:37",
        "  TRACK 03 AUDIO",
        "    TITLE \"Three  lines\"",
        "    PERFORMER \"C\"",
        "    INDEX 01 63:02:37",
    };
    EXPECT_EQ(Lines(), expected);

    const std::vector<std::string> shifted = Lines(10);
    EXPECT_EQ(shifted[4], "    INDEX 01 00:00:00"); // before the start of the mix
    EXPECT_EQ(shifted[8], "    INDEX 01 00:55:37");
}

TEST_F(CueSheetWriterTest, TheFileKindFollowsTheExtension) {
    TRegions all;
    all.set();
    EXPECT_EQ(multi->CreateCueSheet("/out/show.mp3", 0, all, {})->GetItem(0),
              "FILE \"show.mp3\" MP3");
    // The extension is matched in any case, while the name keeps its spelling.
    EXPECT_EQ(multi->CreateCueSheet("mix.Wav", 0, all, {})->GetItem(0), "FILE \"mix.Wav\" WAVE");
}

TEST_F(CueSheetWriterTest, OtherProgramsReadTheSavedSheet) {
    KESTROVA_REQUIRE_TOOL("cuebreakpoints");
    KESTROVA_REQUIRE_TOOL("cueprint");
    AddEntry(0, "Say \"Hi\"", "A");
    AddEntry(65.5, "Two", "B");
    AddEntry(3782.5, "Three", "C");
    TTempFolder folder;
    const std::string file = folder.File("mix.wav.cue");
    TRegions regions;
    regions.set(0);
    multi->CreateCueSheet("/out/mix.wav", 0, regions, {pitMusic})->SaveToFile(file);
    EXPECT_NE(ReadBytes(file).find("WAVE\r\n  TRACK 01 AUDIO\r\n"), std::string::npos);

    // The start of the first track is no breakpoint, so three tracks give two lines. Error output
    // is merged in, so a warning would break the exact comparison.
    const TToolResult breakpoints = RunTool("cuebreakpoints " + ShellQuote(file) + " 2>&1");
    EXPECT_EQ(breakpoints.exitCode, 0) << breakpoints.output;
    EXPECT_EQ(breakpoints.output, "1:05.37\n63:02.37\n");
    const TToolResult print = RunTool("cueprint " + ShellQuote(file) + " 2>&1");
    EXPECT_EQ(print.exitCode, 0) << print.output;
    EXPECT_NE(print.output.find("title:\t\tSay 'Hi'"), std::string::npos) << print.output;
    EXPECT_EQ(print.output.find("syntax error"), std::string::npos) << print.output;
}

} // namespace kestrova::test
