#pragma once
// The large time of a player panel: the ramp countdown while the item plays (or always, as the
// options say), otherwise the elapsed, remaining or both times, or the clock time at which the
// item will end.

#include "core/contracts/audio_source.h"
#include "core/contracts/playlist_item.h"
#include "gui/options/option_enums.h"

#include <string>

namespace kestrova {

struct TPlayerTimeFormats {
    std::string rampPrefix = "R ";
    std::string remain = "nn:ss";
    std::string elapsed = "nn:ss";
    std::string ramp = "ss";
    std::string rampSeparator = "/";
};

struct TPlayerTimeFacts {
    bool pfl = false;
    bool playingOrFading = false;
    bool hookMode = false;
    TDateTime now{}; // the program's current time, for dmBacktime
};

// The end the remaining time counts to: the source's duration in PFL; otherwise the item's
// display end, or in hook mode its duration limited by Hook Out and Hook Fade.
TTimeValue PlayerTimeEnd(IPlaylistItem& item, IAudioSource& source, const TPlayerTimeFacts& facts);

// Empty without item or source and for items that cannot be cued. source is the PFL source in
// PFL, else the on-air source.
std::string PlayerTimeText(const TRef<IPlaylistItem>& item, const TRef<IAudioSource>& source,
                           const TPlayerTimeFacts& facts, TPlayerOptions options,
                           TPlayerDisplayMode mode, const TPlayerTimeFormats& formats);

} // namespace kestrova
