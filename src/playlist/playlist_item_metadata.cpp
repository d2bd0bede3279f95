/*
 * Stores the calculated times of a playlist entry and decides which change flags a round of writes
 * earns. Setters write into m_values inside a bracket; UpdateStarted copies that struct to
 * m_snapshot and UpdateFinishing compares the two field by field. Assigning from another entry
 * takes over just one of the calculated values.
 */
#include "playlist/playlist_item_metadata.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistItemMetadata)

static_assert(EnumCount<TStartTimeType>() == 4 && EnumCount<TCalculatedDurationType>() == 3);

// The larger of the relative and the absolute tolerance applies. For 1000 and 1000.0000000005 it
// is 1000 * 1e-12 = 1e-9, so the gap of 5e-10 counts as equal; for 0 and 1e-13 the floor of 1e-12
// decides. A NaN compares as different, even from itself.
bool SameCalculatedValue(double a, double b) {
    constexpr double kResolution = 1e-12;
    const double tolerance =
        std::max(std::min(std::fabs(a), std::fabs(b)) * kResolution, kResolution);
    return std::fabs(a - b) <= tolerance;
}

TPlaylistItemMetadata::TPlaylistItemMetadata(const TInstanceRef& iInstance, TPersistentList* iList)
    : TPersistentPlaylistItemMetadata(iInstance, iList) {}

void TPlaylistItemMetadata::SetOffset(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    m_values.Offset = iValue;
}

void TPlaylistItemMetadata::SetStatusFlags(TPlaylistItemStatusFlags iValue) {
    TUpdateBracket bracket(this);
    m_values.StatusFlags = iValue;
}

// at() throws std::out_of_range for a type beyond the four stored start times.
TDateTime TPlaylistItemMetadata::GetStartTime(TStartTimeType iType) {
    return LockedGet(m_values.StartTimes.at(iType));
}

void TPlaylistItemMetadata::SetStartTime(TStartTimeType iType, TDateTime iValue) {
    TUpdateBracket bracket(this);
    m_values.StartTimes.at(iType) = iValue;
}

TTimeValue TPlaylistItemMetadata::GetCalculatedDuration(TCalculatedDurationType iType) {
    return LockedGet(m_values.Durations.at(iType));
}

void TPlaylistItemMetadata::SetCalculatedDuration(TCalculatedDurationType iType,
                                                  TTimeValue iValue) {
    TUpdateBracket bracket(this);
    m_values.Durations.at(iType) = iValue;
}

void TPlaylistItemMetadata::UpdateStarted() {
    TPersistentPlaylistItemMetadata::UpdateStarted();
    m_snapshot = m_values;
}

// Flags are added after the base class has done its own finishing. Status flags are compared
// exactly, the numbers with SameCalculatedValue.
void TPlaylistItemMetadata::UpdateFinishing() {
    TPersistentPlaylistItemMetadata::UpdateFinishing();
    bool calculationChanged = !SameCalculatedValue(m_values.Offset, m_snapshot.Offset) ||
                              m_values.StatusFlags != m_snapshot.StatusFlags;
    for (size_t i = 0; i < m_values.Durations.size(); ++i)
        if (!SameCalculatedValue(m_values.Durations[i], m_snapshot.Durations[i]))
            calculationChanged = true;
    // Offset, status and durations share one flag; start times have their own, so a listener can
    // tell a moved start from a new calculation.
    if (calculationChanged)
        AddChangeFlags(kCalculationChanged);
    for (size_t i = 0; i < m_values.StartTimes.size(); ++i)
        if (!SameCalculatedValue(m_values.StartTimes[i].Value, m_snapshot.StartTimes[i].Value))
            AddChangeFlags(kStartTimeChanged);
}

// The receiving playlist works out everything else again; only the real start is the entry's own.
void TPlaylistItemMetadata::DoAssign(const TRef<IPersistentListItem>& iItem) {
    TPersistentPlaylistItemMetadata::DoAssign(iItem);
    // A source without IPlaylistItemMetadata leaves the start times here as they are.
    if (auto source = Supports<IPlaylistItemMetadata>(iItem))
        m_values.StartTimes[sttStarted] = source->GetStartTime(sttStarted);
}

} // namespace kestrova
