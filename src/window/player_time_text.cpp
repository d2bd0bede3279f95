/*
 * Builds the text of the large time display. PlayerTimeText tries the ramp countdown first and
 * falls back to the clock modes when there is no ramp text; PlayerTimeEnd supplies the end for the
 * remaining and backtime modes.
 */
#include "window/player_time_text.h"

#include "core/format_date_time.h"
#include "core/ramp_countdown.h"
#include "core/time_text.h"

#include <algorithm>

namespace kestrova {

TTimeValue PlayerTimeEnd(IPlaylistItem& item, IAudioSource& source, const TPlayerTimeFacts& facts) {
    if (facts.pfl)
        return source.GetDuration();
    if (!facts.hookMode)
        return item.GetEffectiveDisplayEnd();
    TTimeValue end = item.GetDuration();
    for (TCuePositionType type : {ptHookOut, ptHookFade}) {
        // A position of 0 or less counts as not set. A duration of 200 with Hook Out 30 and Hook
        // Fade 25 ends at 25.
        const TTimeValue limit = item.GetCuePosition(type);
        if (limit > 0)
            end = std::min(end, limit);
    }
    return end;
}

std::string PlayerTimeText(const TRef<IPlaylistItem>& item, const TRef<IAudioSource>& source,
                           const TPlayerTimeFacts& facts, TPlayerOptions options,
                           TPlayerDisplayMode mode, const TPlayerTimeFormats& formats) {
    if (!item || !source || !item->IsCueable())
        return {};
    if (facts.pfl || options.Contains(poShowRampWhenIdle) || facts.playingOrFading) {
        const std::string ramp =
            FormatRampTimes(item, source, formats.ramp, options.Contains(poNearestRamp),
                            options.Contains(poTruncateTime), false, formats.rampSeparator);
        if (!ramp.empty())
            return formats.rampPrefix + ramp;
    }
    const TTimeValue position = source->GetPosition();
    const TTimeValue left = PlayerTimeEnd(*item, *source, facts) - position;
    // In PFL the backtime mode shows the remaining time instead. The mode is a copy, so the
    // caller's setting stays as it is.
    if (facts.pfl && mode == dmBacktime)
        mode = dmRemain;
    switch (mode) {
    case dmElapsed: return "+" + FormatTimeValue(formats.elapsed, false, position);
    case dmRemain: return "-" + FormatTimeValue(formats.remain, false, left);
    case dmBoth:
        return FormatTimeValue(formats.elapsed, false, position) + " / " +
               FormatTimeValue(formats.remain, false, left);
    case dmBacktime:
        // With 130 seconds left at 12:00:00 this shows 12:02:10.
        return FormatDateTimeEx("hh:nn:ss", facts.now + TimeValueToDateTime(left));
    }
    return {};
}

} // namespace kestrova
