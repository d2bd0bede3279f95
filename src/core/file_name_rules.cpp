/*
 * Splits a file's base name into title, artist, year, cue numbers and external ID, and turns the
 * cue numbers into positions. ParseFileName comes first; its CueNumbers feed PlaceFileNameCues
 * once the duration is known, and its whole result tells AutoCueTypesAfterFileName what is left to
 * detect. Nothing is kept between calls.
 */
#include "core/file_name_rules.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/translate.h"

namespace kestrova {

namespace {

// These patterns are kept byte for byte: existing imports got their titles from them. In the
// last one "\?" is a literal "?", so a track number after "(Artist)" stays in the title, and in
// the "Artist - Title - 1999" form the greedy second group takes the rest, so no year is found.
constexpr const char* kCueNumbersPattern = "(.*)\\s+\\[(\\d+)-(\\d+)-(\\d+)-(\\d+)\\]$";
// Tried in this order, first match wins. The "~" form must precede the plain "--" form, which
// would match the same names and leave the "~" part in the title: "A -- B~x" gives the title "B".
constexpr const char* kArtistTitlePatterns[] = {
    "(.*)\\s+--\\s+(.*)~.*",
    "(.*)\\s+--\\s+(.*)",
    "(.*)\\s+-\\s+(.*)(\\s+-\\s+(\\d\\d\\d\\d))?",
};
constexpr const char* kBracketedArtistPattern = "^(\\d+\\s+)?\\((.*)\\)\\s+(\\d\\d\\?\\s+)?(.*)";

int32_t CueNumber(const std::string& text) {
    int32_t value = 0;
    // The pattern lets only digits through, so what fails here is a number too large for 32 bits.
    if (!TryStrToInt(text, value))
        throw EConvertError(Format(_("'%s' is not a valid integer value"), text));
    return value;
}

void ParseTitle(TFileNameInfo& info) {
    TKestrovaRegExpr expr;
    // The cue suffix goes first so that the patterns below see a clean title: "Artist - Song
    // [5-120-30-0]" leaves "Artist - Song" and the numbers 5, 120, 30 and 0.
    if (expr.ExecPatternOn(kCueNumbersPattern, info.Title)) {
        info.Title = expr.Match(1);
        info.CueNumbers = TFileNameCueNumbers{CueNumber(expr.Match(2)), CueNumber(expr.Match(3)),
                                              CueNumber(expr.Match(4)), CueNumber(expr.Match(5))};
    }
    for (const char* pattern : kArtistTitlePatterns) {
        if (expr.ExecPatternOn(pattern, info.Title)) {
            info.Artists.push_back(expr.Match(1));
            info.Title = expr.Match(2);
            info.Year = expr.Match(4);
            return;
        }
    }
    // Reached only when no dash pattern matched. A leading number is dropped: "07 (Artist) Song"
    // gives the artist "Artist" and the title "Song".
    if (expr.ExecPatternOn(kBracketedArtistPattern, info.Title)) {
        info.Artists.push_back(expr.Match(2));
        info.Title = expr.Match(4);
    }
}

} // namespace

TFileNameInfo ParseFileName(const std::string& fileName, TFileImportOptions options) {
    TFileNameInfo info;
    std::string baseName = ExtractFileBaseName(fileName);
    info.Title = baseName;
    if (options.Contains(fioArtistTitleFromFilename))
        ParseTitle(info);
    // Takes the whole base name, including any artist and cue suffix that ParseTitle removed from
    // the title.
    if (options.Contains(fioFilenameAsExternalID))
        info.ExternalID = baseName;
    return info;
}

std::vector<TCuePlacement> PlaceFileNameCues(const TFileNameCueNumbers& numbers,
                                             TTimeValue duration) {
    // Both are placed even when their number is 0. Dividing by 10.0 keeps the tenths: numbers 5,
    // 120, 30, 0 with a duration of 200 give Cue In 0.5, Ramp 1 12.0 and Start Next 197.0.
    std::vector<TCuePlacement> placements{{ptCueIn, numbers.a / 10.0}, {ptRamp1, numbers.b / 10.0}};
    if (duration > 0 && numbers.c > 0) {
        TTimeValue position = std::max(0.0, duration - numbers.c / 10.0);
        if (numbers.d == 0)
            placements.push_back({ptStartNext, position});
        else if (numbers.d >= 1 && numbers.d <= 9)
            placements.push_back({ptFadeOut, position});
        else if (numbers.d == 10)
            placements.push_back({ptCueOut, position});
    }
    return placements;
}

TCuePositionTypes AutoCueTypesAfterFileName(const TFileNameInfo& info, TCuePositionTypes tildeSet) {
    // This holds even when PlaceFileNameCues could set only Cue In and Ramp 1 because the duration
    // was unknown.
    if (info.CueNumbers)
        return {};
    return TCuePositionTypes{ptCueIn, ptFadeOut, ptCueOut} - tildeSet;
}

} // namespace kestrova
