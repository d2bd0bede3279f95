/*
 * Works out start times in one pass down the entries, with m_t as the end of what has been placed
 * so far. An entry with a fixed time also starts a walk back up, which can move backtimed entries,
 * mark others as overflowing and record the gap before it. Metadata of an entry may therefore be
 * rewritten by entries below it and is final only after the last one. Finish then reads the flags
 * and m_t to fill in the next fixed start and the end of the playlist.
 */
#include "playlist/time_calculation.h"

#include "core/contracts/playlist_item_kinds.h"

#include <algorithm>

namespace kestrova {

namespace {

constexpr TDateTime kNoTime{-1.0};

// Compares exactly, so the marker must be passed on unchanged; a value computed from it would pass
// for a real time.
bool IsNoTime(TDateTime t) {
    return t.Value == kNoTime.Value;
}

TDateTime Days(TTimeValue seconds) {
    return TimeValueToDateTime(seconds);
}

TTimeValue SecondsBetween(TDateTime from, TDateTime to) {
    return DateTimeToTimeValue(to - from);
}

// Includes before it excludes: a flag named in both sets ends up cleared.
void ChangeStatus(IPlaylistItemMetadata& metadata, TPlaylistItemStatusFlags include,
                  TPlaylistItemStatusFlags exclude) {
    metadata.SetStatusFlags((metadata.GetStatusFlags() | include) - exclude);
}

// Keeps every metadata in an update bracket; Close ends them all and passes on the first
// failure, the destructor ends whatever is still open when the calculation raised.
class TMetadataBrackets {
public:
    explicit TMetadataBrackets(const std::vector<TTimeCalculationEntry>& entries) {
        // Reserving first means push_back cannot fail after BeginUpdate and leave an open bracket
        // unrecorded. The raw pointers rely on the references that the entries hold during the
        // run.
        m_open.reserve(entries.size());
        for (const TTimeCalculationEntry& entry : entries) {
            entry.Metadata->BeginUpdate();
            m_open.push_back(entry.Metadata.get());
        }
    }
    // Failures are swallowed because an exception leaving a destructor during unwinding would end
    // the program. After Close the list is empty and nothing happens here.
    ~TMetadataBrackets() {
        for (IPlaylistItemMetadata* metadata : m_open) {
            try {
                metadata->EndUpdate();
            } catch (...) {
            }
        }
    }
    void Close() {
        std::exception_ptr error;
        std::vector<IPlaylistItemMetadata*> open;
        // Emptied before the first EndUpdate, so the destructor cannot end a bracket a second
        // time.
        open.swap(m_open);
        for (IPlaylistItemMetadata* metadata : open) {
            try {
                metadata->EndUpdate();
            } catch (...) {
                // A failure does not stop the loop: the remaining brackets must still be ended,
                // and only the first error is kept.
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }
    TMetadataBrackets(const TMetadataBrackets&) = delete;
    TMetadataBrackets& operator=(const TMetadataBrackets&) = delete;

private:
    std::vector<IPlaylistItemMetadata*> m_open;
};

class TTimeCalculation {
public:
    TTimeCalculation(const TTimeCalculationInput& input, TPlaylistTimes& times)
        : m_input(input), m_entries(input.Entries), m_times(times) {}

    void Run();

private:
    IPlaylistItem& Item(size_t i) { return *m_entries[i].Item; }
    IPlaylistItemMetadata& Meta(size_t i) { return *m_entries[i].Metadata; }
    TPlayerTimes PlayerTimes(size_t i);

    void SetUp();
    void CalculateEntry(size_t i);
    void PlaceByState(size_t i, const TPlayerTimes& player);
    void PlaceFixedTime(size_t i);
    // The walk upwards from a fixed-time entry; answers where its group starts (in X).
    size_t WalkBeforeFixedTime(size_t i, bool wait, TDateTime& ioX);
    void Finish();

    const TTimeCalculationInput& m_input;
    const std::vector<TTimeCalculationEntry>& m_entries;
    TPlaylistTimes& m_times;
    TFixedTimeHandling m_handling;
    TDateTime m_t;       // the end of everything placed so far
    bool m_hasT = false; // m_t is a time of day rather than relative to the top
    bool m_timesValid = true;
    // The value of m_t at the nearest break above, or kNoTime before the first break.
    TDateTime m_breakTime = kNoTime;
    // The sum of the effective durations above the current entry; it grows even where no start
    // time can be given.
    TTimeValue m_offset = 0;
};

TPlayerTimes TTimeCalculation::PlayerTimes(size_t i) {
    TPlayerTimes times;
    if (m_input.GetPlayerTimes)
        m_input.GetPlayerTimes(static_cast<int32_t>(i), times);
    return times;
}

// The brackets open before anything is written and close after Finish. Close is called explicitly
// so that a failing EndUpdate reaches the caller, which the destructor would hide.
void TTimeCalculation::Run() {
    TMetadataBrackets brackets(m_entries);
    SetUp();
    for (size_t i = 0; i < m_entries.size(); ++i)
        CalculateEntry(i);
    Finish();
    brackets.Close();
}

// Without a base time m_t counts from 0 at the top, and start times are offsets until a playing or
// fixed-time entry makes m_t a time of day. Once m_hasT is true it stays so for the rest of the
// run.
void TTimeCalculation::SetUp() {
    m_times.TimeToEnd = 0;
    m_handling = m_input.Handling;
    if (m_input.BaseTime.Value > 0) {
        m_times.BacktimingBaseTime = NearestTimeOfDay(m_input.Now, m_input.BaseTime);
        m_t = m_times.BacktimingBaseTime;
        m_hasT = true;
    } else {
        m_times.BacktimingBaseTime = TDateTime();
        m_t = TDateTime();
        m_hasT = false;
    }
    m_times.NextFixedTime = kNoTime;
    m_times.NextFixedItem = nullptr;
    m_times.Duration = m_times.EffectiveDuration = m_times.ActiveDuration = 0;
    m_times.RemainingCount = 0;
}

void TTimeCalculation::CalculateEntry(size_t i) {
    IPlaylistItem& item = Item(i);
    IPlaylistItemMetadata& meta = Meta(i);
    const TTimeValue duration = item.GetEffectivePlaybackDuration();
    const TPlaylistItemState state = meta.GetState();

    m_times.EffectiveDuration += duration;
    // With effective durations of 180 and 200 and a hearable duration of 210 for the last entry,
    // EffectiveDuration becomes 380 and Duration 390.
    m_times.Duration += i + 1 == m_entries.size() ? item.GetHearableDuration() : duration;
    // A playing entry counts with its whole duration; what has been played already is not taken
    // off.
    if (state == pisNormal || state == pisPlaying) {
        ++m_times.RemainingCount;
        m_times.ActiveDuration += duration;
    }
    meta.SetOffset(m_offset);
    m_offset += duration;

    const TPlayerTimes player = PlayerTimes(i);

    // Results of an earlier run are cleared before this entry is placed. Clearing later would lose
    // the overflow and underrun that PlaceByState and the walks from entries below set.
    meta.SetCalculatedDuration(cdtUnderrun, 0);
    meta.SetCalculatedDuration(cdtRemaining, item.GetDuration());
    ChangeStatus(meta, {}, {pisfFixedStart, pisfFixedStartWait, pisfOverflow});

    // A break's own value still refers to the break above it.
    meta.SetStartTime(sttSinceLastBreak, IsNoTime(m_breakTime) ? kNoTime : m_t - m_breakTime);
    if (Supports<IBreakPlaylistItem>(&item))
        m_breakTime = m_t;

    // Decided before PlaceByState, which withholds a start time from entries without a fixed time
    // while m_timesValid is false.
    const TTiming timing = item.GetTiming();
    m_timesValid = m_timesValid || timing == timHard || timing == timSoft ||
                   (player.Active && item.IsCueable());

    PlaceByState(i, player);

    // Set after the placement, which may just have turned m_t into a time of day.
    // WalkBeforeFixedTime stops at entries without this flag.
    ChangeStatus(meta, m_hasT ? TPlaylistItemStatusFlags{pisfRealtime} : TPlaylistItemStatusFlags{},
                 m_hasT ? TPlaylistItemStatusFlags{} : TPlaylistItemStatusFlags{pisfRealtime});

    // Whatever follows an item with no predictable end has no start time, until an item with
    // a fixed time or one that a player plays gives the sequence a time again.
    if (item.IsPlayable() && !item.IsCueable() && state != pisHistory)
        m_timesValid = false;
}

void TTimeCalculation::PlaceByState(size_t i, const TPlayerTimes& player) {
    IPlaylistItem& item = Item(i);
    IPlaylistItemMetadata& meta = Meta(i);
    const TPlaylistItemState state = meta.GetState();
    if (state == pisPlaying) {
        const TDateTime started = meta.GetStartTime(sttStarted);
        // Counted from the player's start position: an effective end at 200 s and a start at 12 s
        // leave 188 s, so m_t becomes the real start plus 188 s.
        const TTimeValue remaining = item.GetEffectivePlaybackEnd() - player.StartPosition;
        meta.SetStartTime(sttCalculated, started);
        ChangeStatus(meta, {}, {pisfFixedStart});
        m_t = started + Days(remaining);
        m_hasT = true;
        if (m_handling.Contains(fthLiveBacktiming))
            meta.SetCalculatedDuration(cdtRemaining, remaining);
        // The entries above that never played were skipped.
        for (size_t j = 0; j < i; ++j)
            if (Meta(j).GetState() == pisNormal) {
                ChangeStatus(Meta(j), {pisfOverflow}, {});
                Meta(j).SetCalculatedDuration(cdtUnderrun, 0);
            }
        return;
    }
    // A played entry shows its real start and leaves m_t alone, so it takes no room in the
    // sequence below.
    if (state == pisHistory) {
        meta.SetStartTime(sttCalculated, meta.GetStartTime(sttStarted));
        ChangeStatus(meta, {}, {pisfFixedStart});
        return;
    }
    const TTiming timing = item.GetTiming();
    if (timing == timHard || timing == timSoft) {
        PlaceFixedTime(i);
    } else if (!m_timesValid || timing == timExcluded) {
        // m_t does not move, so an excluded entry delays nothing below it, although its duration
        // is still in the totals.
        meta.SetStartTime(sttCalculated, kNoTime);
        ChangeStatus(meta, {}, {pisfFixedStart});
    } else {
        // A backtimed entry is placed here like others at first; a fixed-time entry further down
        // may move it later.
        meta.SetStartTime(sttCalculated, m_t);
        m_t = m_t + Days(item.GetEffectivePlaybackDuration());
        ChangeStatus(meta, {}, {pisfFixedStart, pisfOverflow});
    }
}

void TTimeCalculation::PlaceFixedTime(size_t i) {
    IPlaylistItem& item = Item(i);
    // While m_t is still relative, it is added to Now: 600 s into the list at 14:00 gives 14:10 as
    // the reference for choosing the fixed time.
    const TDateTime reference = m_hasT ? m_t : m_input.Now + m_t;
    TDateTime x = item.GetOptions().Contains(pioHourlyFixTime)
                      ? NearestTimeOfHour(reference, item.GetFixTime())
                      : NearestTimeOfDay(reference, item.GetFixTime());
    // The fixed time names the moment at which the anchor is heard.
    if (item.IsCueable())
        x = x - Days(item.GetCuePosition(ptAnchor));
    const TTiming timing = item.GetTiming();
    const bool wait = (timing == timHard && m_handling.Contains(fthWaitHard)) ||
                      (timing == timSoft && m_handling.Contains(fthWaitSoft));

    // The walk moves x back to the start of the group, and the loop then lays the group out
    // downwards. With a fixed start at 15:00:00 and backtimed entries of 30 s and 20 s above it, x
    // comes back as 14:59:10 and the starts become 14:59:10, 14:59:40 and 15:00:00.
    const size_t groupStart = WalkBeforeFixedTime(i, wait, x);

    for (size_t k = groupStart; k <= i; ++k) {
        IPlaylistItemMetadata& meta = Meta(k);
        meta.SetStartTime(sttCalculated, x);
        if (k != groupStart)
            ChangeStatus(meta, {pisfFixedStartWait}, {});
        else if (wait)
            ChangeStatus(meta, {pisfFixedStart, pisfFixedStartWait}, {pisfOverflow});
        else
            ChangeStatus(meta, {pisfFixedStart}, {pisfFixedStartWait, pisfOverflow});
        x = x + Days(Item(k).GetEffectivePlaybackDuration());
    }
    m_t = Meta(i).GetStartTime(sttCalculated) + Days(item.GetEffectivePlaybackDuration());
    m_hasT = true;
}

// Passes upwards over backtimed entries and entries that no longer fit, until one entry decides
// the gap or overlap. Played entries are skipped and do not break a run of backtimed ones.
size_t TTimeCalculation::WalkBeforeFixedTime(size_t i, bool wait, TDateTime& ioX) {
    const bool soft = Item(i).GetTiming() == timSoft;
    size_t groupStart = i;
    bool first = true;
    // Captures groupStart by reference, so the gap is stored at the topmost entry of the group as
    // it stands at the time of the call.
    auto setUnderrun = [&](TTimeValue seconds) {
        Meta(groupStart).SetCalculatedDuration(cdtUnderrun, seconds);
    };
    for (size_t j = i; j-- > 0;) {
        IPlaylistItem& item = Item(j);
        IPlaylistItemMetadata& meta = Meta(j);
        if (meta.GetState() == pisHistory)
            continue;
        // Its start is an offset from the top and cannot be compared with a time of day.
        if (!meta.GetStatusFlags().Contains(pisfRealtime))
            return groupStart;
        const TPlayerTimes player = PlayerTimes(j);
        // Only an unbroken run directly above the fixed-time entry is pulled up; once another kind
        // of entry is met, first stays false and backtimed entries higher up keep their place.
        if (!player.Active && first && item.GetTiming() == timBacktimed && item.IsCueable()) {
            // Placed directly before the fixed item, ending at its start.
            ioX = ioX - Days(item.GetEffectivePlaybackDuration());
            groupStart = j;
            continue;
        }
        first = false;
        const TDateTime start = meta.GetStartTime(sttCalculated);
        // For a fixed start at 15:00:00, an entry calculated for 15:00:20 is marked and passed
        // over, and the walk goes on to the one above. An entry that a player is playing or fading
        // is not marked.
        if (!player.Active && (IsNoTime(start) || start > ioX)) {
            // It cannot be played before the fixed start any more.
            ChangeStatus(meta, {pisfOverflow}, {pisfFixedStart});
            meta.SetCalculatedDuration(cdtUnderrun, 0);
            continue;
        }
        // Without a predictable end there is no gap to measure, so the underrun is 0 and ioX stays
        // as it is.
        if (!item.IsCueable()) {
            setUnderrun(0);
            return groupStart;
        }
        const TDateTime end = start + Days(item.GetEffectivePlaybackDuration());
        // If the entry above ends at 14:58:00 and the group is due at 15:00:00, the underrun is
        // 120 s. With wait the group still starts at 15:00:00, otherwise it moves up to 14:58:00.
        // If the entry above ends at 15:00:30 instead, a soft group starts then and a hard one
        // stays at 15:00:00.
        if (m_hasT && end < ioX) {
            setUnderrun(SecondsBetween(end, ioX));
            if (!wait)
                ioX = end;
        } else if (soft) {
            // A soft fixed time gives way to the running item; a hard one cuts into it.
            ioX = end;
        }
        return groupStart;
    }
    // No entry above stopped the walk, so the gap is measured from the base time, and a group due
    // before that gets 0.
    if (m_hasT)
        setUnderrun(std::max(0.0, SecondsBetween(m_times.BacktimingBaseTime, ioX)));
    return groupStart;
}

void TTimeCalculation::Finish() {
    // Only the first entry of a group carries pisfFixedStart, so with backtimed entries pulled up
    // NextFixedItem is the topmost of them, not the fixed-time entry itself.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (Meta(i).GetStatusFlags().Contains(pisfFixedStart)) {
            m_times.NextFixedTime = Meta(i).GetStartTime(sttCalculated);
            m_times.NextFixedItem = m_entries[i].Item;
            break;
        }
    // For a relative calculation the base time is 0, which makes TimeToEnd the length of the
    // sequence instead of the time left from Now.
    if (m_timesValid) {
        m_times.EndTime = m_t;
        m_times.TimeToEnd = m_hasT ? SecondsBetween(m_input.Now, m_times.EndTime)
                                   : SecondsBetween(m_times.BacktimingBaseTime, m_times.EndTime);
    } else {
        m_times.EndTime = kNoTime;
        m_times.TimeToEnd = -1.0;
    }
}

} // namespace

void CalculatePlaylistTimes(const TTimeCalculationInput& iInput, TPlaylistTimes& ioTimes) {
    TTimeCalculation(iInput, ioTimes).Run();
}

} // namespace kestrova
