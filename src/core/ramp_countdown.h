#pragma once
// The countdown texts to an item's ramp markers that players, tool windows, the cue editor and
// the HTML export show. A ramp counts when it is set and lies after the reference position P;
// its time is E - P, where E is the ramp bounded by the item's display end and raised to its
// Cue In.

#include "core/date_time.h"
#include "core/interface.h"

#include <string>
#include <string_view>

namespace kestrova {

class IPlaylistItem;
class IAudioSource;

// Every counting ramp in order joined by separator, or with nextOnly the earliest one; each
// time formatted with FormatDateTimeEx. Empty when no ramp counts.
std::string GetRampCountdownText(const TRef<IPlaylistItem>& item, bool nextOnly,
                                 std::string_view format, TTimeValue position,
                                 std::string_view separator);
// P is the source's position when the source is cueable, otherwise the item's Cue In.
std::string GetItemRampCountdownText(const TRef<IPlaylistItem>& item,
                                     const TRef<IAudioSource>& source, bool nextOnly,
                                     std::string_view format, std::string_view separator);
// For cueable items only (empty otherwise), times formatted with FormatTimeValue. With
// showPassed a ramp that does not count shows as 0 instead of being left out.
std::string FormatRampTimes(const TRef<IPlaylistItem>& item, const TRef<IAudioSource>& source,
                            std::string_view format, bool nextOnly, bool truncate,
                            bool showPassed, std::string_view separator);

} // namespace kestrova
