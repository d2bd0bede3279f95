#pragma once
// The time calculation of a playlist: when each entry starts (or did start), the playlist's
// totals and end, and how fixed-time entries fit into the sequence (backtimed entries pulled up
// to them, the gap before them, entries that no longer fit). It reads the items and their
// metadata through their contracts and writes the metadata; the playlist keeps the totals.

#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"
#include "playlist/fixed_time.h"
#include "playlist/playlist.h" // TFixedTimeHandling

#include <functional>
#include <vector>

namespace kestrova {

// What a player reports of the entry it holds; all zero and inactive without a player.
struct TPlayerTimes {
    bool Active = false; // playing or fading
    TTimeValue Position = 0;
    TTimeValue StartPosition = 0;
    TDateTime StartTime;
};

// The playlist's fields that the calculation writes.
struct TPlaylistTimes {
    TTimeValue Duration = 0;          // the last entry counted with its hearable duration
    TTimeValue ActiveDuration = 0;    // of the entries not yet played
    TTimeValue EffectiveDuration = 0; // of all entries
    TDateTime BacktimingBaseTime;     // 0 for a calculation relative to the top
    TDateTime EndTime{-1.0};          // -1.0: cannot be calculated
    int32_t RemainingCount = 0;
    TTimeValue TimeToEnd = 0; // -1.0: cannot be calculated
    TDateTime NextFixedTime{-1.0};
    TRef<IPlaylistItem> NextFixedItem;
};

struct TTimeCalculationEntry {
    TRef<IPlaylistItem> Item;
    TRef<IPlaylistItemMetadata> Metadata;
};

struct TTimeCalculationInput {
    std::vector<TTimeCalculationEntry> Entries;
    TDateTime BaseTime; // 0: relative to the top; else only its time of day counts
    TDateTime Now;      // the instance's FakeNow
    TFixedTimeHandling Handling;
    // The player times of the entry at an index; may leave the answer untouched.
    std::function<void(int32_t iIndex, TPlayerTimes& oTimes)> GetPlayerTimes;
};

// Every metadata is in its own update bracket for the whole run, closed also when an item
// raises, so that each notifies once and only for values that really changed. ioTimes holds
// what was computed so far when an exception passes.
void CalculatePlaylistTimes(const TTimeCalculationInput& iInput, TPlaylistTimes& ioTimes);

} // namespace kestrova
