#include "playout/on_air_source_control.h"

#include "core/clock.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TOnAirSourceControl)

TDateTime TOnAirSourceControl::TimeCorrectionFor(TDateTime iFixTime, TDateTime iNow) {
    auto timeOfDay = [](double days) { return days - std::floor(days); };
    double difference = timeOfDay(iFixTime.Value) - timeOfDay(iNow.Value);
    // A fixed time just after midnight reached just before it is minutes ahead, not a day back.
    if (difference <= -0.5) difference += 1.0;
    else if (difference > 0.5) difference -= 1.0;
    return TDateTime(difference);
}

void TOnAirSourceControl::DoStarted() {
    const TRef<IPlaylistItem>& item = Item();
    if (!item->GetOptions().Contains(pioAdjustTime)) return;
    TTiming timing = item->GetTiming();
    if (timing != timHard && timing != timSoft) return;
    // The machine's own clock, so that the new correction replaces the old one.
    Instance()->SetTimeCorrection(TimeCorrectionFor(item->GetFixTime(), GetClock().Now()));
}

} // namespace kestrova
