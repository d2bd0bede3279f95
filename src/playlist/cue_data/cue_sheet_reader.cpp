/*
 * Turns the lines of a CUE sheet into track items in one pass. A TRACK line opens a new item, and
 * the lines after it fill that item until the next TRACK line.
 */
#include "playlist/cue_data/cue_sheet_reader.h"

#include "core/contracts/strings.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/text_file.h"
#include "playlist/cue_data/track_cue_data_item.h"

namespace kestrova {

namespace {

// CUE sheet times count 75 frames a second; the minutes may exceed 59.
TTimeValue CueSheetTime(const TKestrovaRegExpr& index) {
    // Sums the three parts as fractions of a day and converts to seconds at the end: 03:30:45
    // gives 180 + 30 + 45/75 = 210.6 seconds.
    const double days = SafeStrToInt(index.Match(1), 0) / 1440.0 +
                        SafeStrToInt(index.Match(2), 0) / 86400.0 +
                        SafeStrToInt(index.Match(3), 0) / 75.0 / 86400.0;
    return days * 86400.0;
}

} // namespace

std::vector<TRef<ITrackCueDataItem>> ReadCueSheetTracks(const TInstanceRef& iInstance,
                                                        const std::string& iFilename) {
    const std::vector<std::string> lines = ReadTextFileLines(iFilename);
    // All four patterns require leading white space, so unindented lines never match. The quoted
    // ones are greedy and run to the last quote of the line, which keeps quotes inside a title.
    TKestrovaRegExpr track(R"(^\s+TRACK\s\d+\sAUDIO)");
    TKestrovaRegExpr index(R"(^\s+INDEX\s+01\s+(\d+):(\d\d):(\d\d))");
    TKestrovaRegExpr title(R"re(^\s+TITLE\s+"(.*)")re");
    TKestrovaRegExpr performer(R"re(^\s+PERFORMER\s+"(.*)")re");
    std::vector<TRef<ITrackCueDataItem>> tracks;
    TRef<ITrackCueDataItem> current;
    for (const std::string& line : lines) {
        track.SetInputString(line);
        if (track.Exec()) {
            current = TRef<ITrackCueDataItem>(New<TTrackCueDataItem>(iInstance).get());
            // The vector and current share the object, so values set by later lines reach the
            // track already stored.
            tracks.push_back(current);
            continue;
        }
        if (!current)
            continue;
        index.SetInputString(line);
        title.SetInputString(line);
        performer.SetInputString(line);
        // INDEX 00 does not match, so a pregap does not move the track; a track without INDEX 01
        // stays at position 0. A PERFORMER line adds its whole text as one artist.
        if (index.Exec())
            current->SetPosition(CueSheetTime(index));
        else if (title.Exec())
            current->SetTitle(title.Match(1));
        else if (performer.Exec())
            current->GetArtists()->Add(performer.Match(1));
    }
    return tracks;
}

} // namespace kestrova
