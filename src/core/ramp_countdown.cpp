/*
 * Computes how long it is until an item's ramp markers and turns the times into text. RampTimes
 * does the arithmetic for all three ramps, NextRamp picks the earliest when only one is wanted,
 * and Join puts several texts together. The public functions differ in where the position comes
 * from, which formatter they use and whether ramps that do not count are shown.
 */
#include "core/ramp_countdown.h"

#include "core/contracts/audio_source.h"
#include "core/contracts/playlist_item.h"
#include "core/cue_positions.h"
#include "core/format_date_time.h"
#include "core/time_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kestrova {

namespace {

constexpr std::array<TCuePositionType, 3> kRamps{ptRamp1, ptRamp2, ptRamp3};

// The time to each ramp, in ramp order; none for a ramp that does not count.
std::array<std::optional<TTimeValue>, 3> RampTimes(IPlaylistItem& item, TTimeValue position) {
    std::array<std::optional<TTimeValue>, 3> result;
    const TTimeValue displayEnd = item.GetEffectiveDisplayEnd();
    const TTimeValue cueIn = item.GetCuePosition(ptCueIn);
    for (size_t i = 0; i < kRamps.size(); ++i) {
        const TTimeValue ramp = item.GetCuePosition(kRamps[i]);
        // Zero or less means no marker is set. The test uses the marker itself, before it is
        // bounded below.
        if (ramp <= 0 || ramp <= position)
            continue;
        // The display end is applied first and the Cue In last, so the Cue In wins if they
        // conflict. With display end 100, Cue In 10 and position 30, a ramp at 120 is bounded to
        // 100 and gives 70.
        result[i] = std::max(std::min(displayEnd, ramp), cueIn) - position;
    }
    return result;
}

// The index of the earliest counting ramp (the first of equal ones), or none.
std::optional<size_t> NextRamp(IPlaylistItem& item, TTimeValue position,
                               const std::array<std::optional<TTimeValue>, 3>& times) {
    std::optional<size_t> next;
    TTimeValue earliest = 0;
    for (size_t i = 0; i < kRamps.size(); ++i) {
        if (!times[i])
            continue;
        const TTimeValue ramp = item.GetCuePosition(kRamps[i]);
        // Compares the markers themselves and not the bounded times. The strict comparison keeps
        // the lower index when two are equal.
        if (!next || ramp < earliest) {
            next = i;
            earliest = ramp;
        }
    }
    return next;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

TTimeValue ReferencePosition(IPlaylistItem& item, const TRef<IAudioSource>& source) {
    if (source && source->IsCueable())
        return source->GetPosition();
    return item.GetCuePosition(ptCueIn);
}

} // namespace

std::string GetRampCountdownText(const TRef<IPlaylistItem>& item, bool nextOnly,
                                 std::string_view format, TTimeValue position,
                                 std::string_view separator) {
    const auto times = RampTimes(*item, position);
    // Dereferences the time unchecked, so it may only be called with the index of a ramp that
    // counts.
    auto text = [&](size_t i) { return FormatDateTimeEx(format, TimeValueToDateTime(*times[i])); };
    if (nextOnly) {
        const auto next = NextRamp(*item, position, times);
        return next ? text(*next) : std::string();
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i])
            parts.push_back(text(i));
    return Join(parts, separator);
}

std::string GetItemRampCountdownText(const TRef<IPlaylistItem>& item,
                                     const TRef<IAudioSource>& source, bool nextOnly,
                                     std::string_view format, std::string_view separator) {
    return GetRampCountdownText(item, nextOnly, format, ReferencePosition(*item, source),
                                separator);
}

std::string FormatRampTimes(const TRef<IPlaylistItem>& item, const TRef<IAudioSource>& source,
                            std::string_view format, bool nextOnly, bool truncate,
                            bool showPassed, std::string_view separator) {
    if (!item->IsCueable())
        return {};
    const TTimeValue position = ReferencePosition(*item, source);
    const auto times = RampTimes(*item, position);
    auto text = [&](TTimeValue time) { return FormatTimeValue(format, truncate, time); };
    if (nextOnly) {
        if (const auto next = NextRamp(*item, position, times))
            return text(*times[*next]);
        // Reached only when no ramp counts; a ramp still ahead takes precedence over the 0 of a
        // passed one.
        return showPassed ? text(0) : std::string();
    }
    std::vector<std::string> parts;
    // With ramps at 5, 20 and unset, position 8, Cue In 0 and a display end of 100, the times are
    // none, 12 and none: showPassed lists 0, 12, 0, otherwise just 12.
    for (const auto& time : times)
        if (time || showPassed)
            parts.push_back(text(time.value_or(0)));
    return Join(parts, separator);
}

} // namespace kestrova
