/*
 * Imports cue sheets into a cue data list and compares the tracks with what each sheet says.
 * Hand-written bytes or the output of a real tool go into a temporary folder, LoadFromCueSheet
 * reads the file, and the list is flattened to positions and parameter texts for comparison.
 * Further checks cover the state after a failed import and the number of list changes reported by
 * a successful one.
 */
#include "cueable_test_support.h"
#include "playlist/cue_data/cue_data.h"

namespace kestrova::test {

namespace {

struct TTrackSeen {
    TTimeValue position;
    std::string parameters;
};

class CueSheetImportTest : public TCueableFixture {
protected:
    // Each call overwrites the same file and fills a new list, so one case leaves no tracks for
    // the next.
    std::vector<TTrackSeen> Import(const std::string& bytes) {
        const std::string file = folder.File("sheet.cue");
        WriteBytes(file, bytes);
        auto cueData = New<TCueData>(Inst());
        cueData->LoadFromCueSheet(file);
        return TracksOf(*cueData);
    }
    static std::vector<TTrackSeen> TracksOf(TCueData& cueData) {
        std::vector<TTrackSeen> tracks;
        for (int32_t i = 0; i < cueData.GetCount(); ++i)
            tracks.push_back({cueData.GetItem(i)->GetPosition(), cueData.GetItem(i)->GetParameters()});
        return tracks;
    }
    TTempFolder folder;
};

} // namespace

TEST_F(CueSheetImportTest, HandMadeSheets) {
    struct TCase {
        const char* what;
        std::string sheet;
        std::vector<TTrackSeen> tracks;
    };
    const std::string header = "FILE \"x.wav\" WAVE\r\n";
    // Times are minutes, seconds and frames of 1/75 second: 63:02:37 is 63 * 60 + 2 + 37 / 75,
    // about 3782.493. A TRACK line counts only when indented, INDEX 00 leaves the position at 0,
    // and values before the first TRACK stay out of the tracks, so the album case gives T and not
    // Band - T.
    const TCase cases[] = {
        {"not indented", header + "TRACK 01 AUDIO\r\nINDEX 01 00:01:00\r\n", {}},
        {"two blanks", header + "  TRACK 01 AUDIO\n    INDEX 01 00:01:00\n", {{1.0, ""}}},
        {"INDEX 00 only", header + "  TRACK 01 AUDIO\n    INDEX 00 00:05:00\n", {{0.0, ""}}},
        {"long minutes", header + "  TRACK 01 AUDIO\n    INDEX 01 63:02:37\n",
         {{63 * 60 + 2 + 37 / 75.0, ""}}},
        {"album level",
         "TITLE \"Album\"\nPERFORMER \"Band\"\n" + header + "  TRACK 01 AUDIO\n    TITLE \"T\"\n",
         {{0.0, "T"}}},
        {"two performers",
         header + "  TRACK 01 AUDIO\n    PERFORMER \"A\"\n    PERFORMER \"B\"\n    TITLE \"T\"\n"
                  "  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n",
         {{0.0, "A/B - T"}, {60.0, ""}}},
        {"CP1252", header + "  TRACK 01 AUDIO\n    TITLE \"Caf\xE9\"\n", {{0.0, "Caf\xC3\xA9"}}},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + header + "  TRACK 01 AUDIO\n    TITLE \"Caf\xC3\xA9\"\n",
         {{0.0, "Caf\xC3\xA9"}}},
    };
    for (const auto& c : cases) {
        const auto tracks = Import(c.sheet);
        ASSERT_EQ(tracks.size(), c.tracks.size()) << c.what;
        for (size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_NEAR(tracks[i].position, c.tracks[i].position, 1e-9) << c.what;
            EXPECT_EQ(tracks[i].parameters, c.tracks[i].parameters) << c.what;
        }
    }
}

TEST_F(CueSheetImportTest, ASheetThatCannotBeReadLeavesTheTracksAndAnImportChangesOnce) {
    auto cueData = New<TCueData>(Inst());
    cueData->Add(IBaseList::TItem(NewTrack(5, {}, "kept").get()));
    // The failure to open the file has to come before the old tracks are cleared.
    EXPECT_THROW(cueData->LoadFromCueSheet(folder.File("missing.cue")), EInOutError);
    ASSERT_EQ(cueData->GetCount(), 1);
    EXPECT_EQ(cueData->GetItem(0)->GetParameters(), "kept");

    const std::string file = folder.File("three.cue");
    WriteBytes(file, "  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n  TRACK 03 AUDIO\n");
    // Observed only now, so the Add above is not counted. One track is replaced by three, yet the
    // list reports a single change.
    queue->Observe(cueData.get());
    cueData->LoadFromCueSheet(file);
    EXPECT_EQ(cueData->GetCount(), 3);
    size_t listChanges = 0;
    for (const auto& received : ChangesOf(cueData.get()))
        listChanges += received.type == "LIST_CHANGE" ? 1 : 0;
    EXPECT_EQ(listChanges, 1u);
}

TEST_F(CueSheetImportTest, ASheetWrittenByShntool) {
    KESTROVA_REQUIRE_TOOL("shntool");
    KESTROVA_REQUIRE_TOOL("sox");
    // Silent files of 1 and 2 seconds: the second track must start where the first ends, at 1.0. A
    // whole second is 75 frames, so the sheet can state it exactly.
    for (const auto& [name, seconds] : {std::pair{"a.wav", "1"}, std::pair{"b.wav", "2"}})
        ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(folder.File(name)) +
                          " trim 0 " + seconds)
                      .exitCode,
                  0);
    const std::string sheet = folder.File("joined.cue");
    ASSERT_EQ(RunTool("shntool cue " + ShellQuote(folder.File("a.wav")) + " " +
                      ShellQuote(folder.File("b.wav")) + " > " + ShellQuote(sheet))
                  .exitCode,
              0);
    auto cueData = New<TCueData>(Inst());
    cueData->LoadFromCueSheet(sheet);
    const auto tracks = TracksOf(*cueData);
    ASSERT_EQ(tracks.size(), 2u) << ReadBytes(sheet);
    EXPECT_EQ(tracks[0].position, 0.0);
    EXPECT_NEAR(tracks[1].position, 1.0, 1e-9) << ReadBytes(sheet);
}

} // namespace kestrova::test
