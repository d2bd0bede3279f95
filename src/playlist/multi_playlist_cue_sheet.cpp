// The CUE sheet of a multi-playlist rendered into one file: one track per entry at the entry's
// Cue In on the timeline, in list order.

#include "core/ascii_text.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "playlist/multi_playlist.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Other readers end a quoted text at the first '"' and a line at a line break, so neither may
// stand inside a title or performer.
std::string CueSheetText(std::string text) {
    for (char& c : text) {
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// minutes:seconds:frames with 75 frames a second; the minutes are not limited to two digits.
std::string CueSheetTime(TTimeValue seconds) {
    const auto milliseconds = static_cast<int64_t>(std::llround(std::max(seconds, 0.0) * 1000));
    return Format("%02d:%02d:%02d", milliseconds / 60000, milliseconds / 1000 % 60,
                  milliseconds % 1000 * 75 / 1000);
}

} // namespace

TRef<IStrings> TMultiPlaylist::CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                              const TRegions& iRegions,
                                              TPlaylistItemTypes iItemTypes) {
    TReadBracket lock(this);
    const size_t slash = iFilename.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? iFilename : iFilename.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string kind = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(kind.begin(), kind.end(), kind.begin(), [](char c) { return AsciiUpper(c); });
    if (kind == "WAV")
        kind = "WAVE";

    TRef<IStrings> lines = TStringsAdapter::Create();
    lines->Add(Format("FILE \"%s\" %s", name, kind));
    int track = 1;
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<IPlaylistItem>(ItemAt(i));
        auto metadata = MetadataOf(i);
        if (!iItemTypes.Contains(item->GetItemType()) || !iRegions.test(metadata->GetRegion()))
            continue;
        const TTimeValue start = metadata->GetOffset() + item->GetCuePosition(ptCueIn) - iMinCueIn;
        lines->Add(Format("  TRACK %02d AUDIO", track));
        lines->Add(Format("    TITLE \"%s\"", CueSheetText(item->GetTitle())));
        lines->Add(Format("    PERFORMER \"%s\"", CueSheetText(item->GetArtistsString())));
        lines->Add(Format("    INDEX 01 %s", CueSheetTime(start)));
        ++track;
    }
    return lines;
}

} // namespace kestrova
