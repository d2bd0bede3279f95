// The playlist's side of the time calculation: it hands its entries, its fixed-time handling and
// its player times to the calculation and keeps the totals; and skipping to a time of day.

#include "playlist/playlist.h"
#include "playlist/time_calculation.h"

namespace kestrova {

void TPlaylist::CalculateTimes(TDateTime iBaseTime) {
    TTimeCalculationInput input;
    const int32_t count = Count();
    input.Entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        input.Entries.push_back({PlaylistItemAt(i), PlaylistMetadataAt(i)});
    input.BaseTime = iBaseTime;
    input.Now = Instance()->FakeNow();
    input.Handling = GetFixedTimeHandling();
    input.GetPlayerTimes = [this](int32_t index, TPlayerTimes& times) {
        GetPlayerTimes(index, times.Active, times.Position, times.StartPosition, times.StartTime);
    };

    TPlaylistTimes times;
    // What was computed is kept also when an item raised half-way.
    auto store = [&] {
        m_duration = times.Duration;
        m_activeDuration = times.ActiveDuration;
        m_effectiveDuration = times.EffectiveDuration;
        m_backtimingBaseTime = times.BacktimingBaseTime;
        m_endTime = times.EndTime;
        m_remainingCount = times.RemainingCount;
        m_timeToEnd = times.TimeToEnd;
        m_nextFixedTime = times.NextFixedTime;
        m_nextFixedItem = times.NextFixedItem;
    };
    try {
        CalculatePlaylistTimes(input, times);
    } catch (...) {
        store();
        throw;
    }
    store();
}

// An entry without a calculated start (excluded, or after an item whose end is unknown) is
// passed over: taking it as "not later" would delete entries that start after the time asked.
void TPlaylist::SkipToTime(TDateTime iTime) {
    TUpdateBracket bracket(this);
    CalculateTimes(GetBaseTime());
    int32_t found = Count() - 1;
    TDateTime start;
    for (; found >= 0; --found) {
        start = PlaylistMetadataAt(found)->GetStartTime(sttCalculated);
        if (start.Value != -1.0 && start <= iTime)
            break;
    }
    if (found < 0)
        return;
    for (int32_t i = found - 1; i >= 0; --i)
        Delete(i);
    TRef<IPlaylistItem> item = PlaylistItemAt(0);
    if (item->IsCueable())
        item->SetCuePosition(ptCueIn,
                             item->GetCuePosition(ptCueIn) + DateTimeToTimeValue(iTime - start));
}

} // namespace kestrova
