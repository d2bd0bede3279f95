/*
 * Keeps a list of volume points and works out the gain at a given position. Points are added,
 * tagged and removed in list order, while IncUpdateState rebuilds two parallel arrays sorted by
 * position. The indexed getters and the interpolation read only those arrays, so they depend on
 * that rebuild having followed the last change. Merge combines two envelopes into a new one by
 * adding their decibel values at the points of both.
 */
#include "playlist/envelope.h"

#include "core/cached_supports.h"
#include "core/gain.h"
#include "core/translate.h"
#include "playlist/envelope_point.h"

#include <algorithm>
#include <numeric>

namespace kestrova {

KESTROVA_CLASS_IMPL(TEnvelope)

TEnvelope::TEnvelope(const TInstanceRef& iInstance, float iStartValue, float iEndValue)
    : TPersistentList(iInstance), m_startValue(iStartValue), m_endValue(iEndValue) {
    SetChangeMessage("ENVELOPE_CHANGE");
}

// The point shares the envelope's mutex, so setting a point and reading the envelope exclude each
// other.
TRef<IEnvelopePoint> TEnvelope::NewPoint() {
    return TRef<IEnvelopePoint>(
        NewWithSharedLock<TEnvelopePoint>(TRef<IMutex>(Mutex()), Instance()).get());
}

TRef<IPersistentListItem> TEnvelope::CreateItemOfClass(const TFactoryClassList&,
                                                       const std::string&) {
    return TRef<IPersistentListItem>(NewPoint().get());
}

TRef<IEnvelopePoint> TEnvelope::AddPoint(TTimeValue iPosition, float iValue,
                                         const std::string& iTag) {
    TUpdateBracket bracket(this);
    TRef<IEnvelopePoint> point = NewPoint();
    // Filled in before Add, so the point enters the list complete.
    point->SetPosition(iPosition);
    point->SetValue(iValue);
    point->SetTag(iTag);
    Add(TItem(point.get()));
    return point;
}

void TEnvelope::ItemChanged(TChangeFlags flags, TObjectID itemID) {
    TUpdateBracket bracket(this);
    TPersistentList::ItemChanged(flags, itemID);
    if (FindByID(itemID))
        AddChangeFlags(cdAll);
}

// A stable sort: points at one position keep their list order.
void TEnvelope::IncUpdateState() {
    TPersistentList::IncUpdateState();
    std::vector<TTimeValue> positions;
    std::vector<float> values;
    for (int32_t i = 0; i < Count(); ++i) {
        auto point = SupportsCached<IEnvelopePoint>(ItemAt(i));
        positions.push_back(point->GetPosition());
        values.push_back(point->GetValue());
    }
    // Sorts indices instead of the data, so one order serves both arrays. Points at 8, 3 and 3
    // seconds give the order 1, 2, 0.
    std::vector<size_t> order(positions.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    m_sortedPositions.clear();
    m_sortedValues.clear();
    for (size_t i : order) {
        m_sortedPositions.push_back(positions[i]);
        m_sortedValues.push_back(values[i]);
    }
}

// Callers hold the lock, so the size cannot change between this check and the access. Negative
// values are tested before the cast, which would turn them into huge numbers.
void TEnvelope::CheckSortedIndex(int32_t iIndex) const {
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_sortedPositions.size())
        throw ERangeError(_("Range check error"));
}

// The index counts in sorted order, unlike that of GetItem, which counts in list order. With
// points added at 8 and then 3 seconds, GetPosition(0) gives 3 while GetItem(0) is the point at 8.
TTimeValue TEnvelope::GetPosition(int32_t iIndex) {
    TReadBracket lock(this);
    CheckSortedIndex(iIndex);
    return m_sortedPositions[static_cast<size_t>(iIndex)];
}

float TEnvelope::GetValue(int32_t iIndex) {
    TReadBracket lock(this);
    CheckSortedIndex(iIndex);
    return m_sortedValues[static_cast<size_t>(iIndex)];
}

// Copies both arrays under one lock, so entry i of each belongs to the same point.
void TEnvelope::GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) {
    TReadBracket lock(this);
    oPositions = m_sortedPositions;
    oValues = m_sortedValues;
}

float TEnvelope::GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) {
    TReadBracket lock(this);
    return ValueAtPosition(iPosition, iDuration);
}

// Linear in amplitude between the points around the position; the divisor is at least one
// second, so a step closer than that never reaches its full depth before its point.
float TEnvelope::ValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) const {
    // Positions past the end count as the end.
    const TTimeValue position = std::min(iPosition, iDuration);
    // Before the first point the line starts at 0 with the start value.
    TTimeValue previousPosition = 0;
    float previousValue = m_startValue;
    size_t next = 0;
    for (; next < m_sortedPositions.size(); ++next) {
        // Of several points at this position the first in list order answers; a position just
        // after them starts from the last one, which is how a step is made.
        if (m_sortedPositions[next] == position)
            return m_sortedValues[next];
        if (m_sortedPositions[next] > position)
            break;
        previousPosition = m_sortedPositions[next];
        previousValue = m_sortedValues[next];
    }
    // After the last point the line runs to the end value at iDuration.
    TTimeValue nextPosition = iDuration;
    float nextValue = m_endValue;
    if (next < m_sortedPositions.size()) {
        nextPosition = m_sortedPositions[next];
        nextValue = m_sortedValues[next];
    }
    const double previousGain = DBToLinear(previousValue);
    const double nextGain = DBToLinear(nextValue);
    const double divisor = std::max(nextPosition - previousPosition, 1.0);
    return static_cast<float>(LinearToDB(previousGain + (position - previousPosition) *
                                                            (nextGain - previousGain) / divisor));
}

TRef<IEnvelopePoint> TEnvelope::GetItem(int32_t iIndex) {
    return SupportsCached<IEnvelopePoint>(GetListItem(iIndex));
}

void TEnvelope::RemoveByTag(const std::string& iTag) {
    TUpdateBracket bracket(this);
    // Goes backwards because Delete moves the later items down, which would make a forward loop
    // skip some. An empty tag removes the untagged points.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (SupportsCached<IEnvelopePoint>(ItemAt(i))->GetTag() == iTag)
            Delete(i);
}

// Each point of either envelope is copied with its tag, its value raised by what the other gives
// there: -6 dB here and -3 dB there make -9 dB. A position present in both yields two points. The
// inputs stay as they are.
TRef<IEnvelope> TEnvelope::Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) {
    TReadBracket lock(this);
    TReadBracket<IEnvelope> otherLock(iValue.get());
    TRef<TEnvelope> result = New<TEnvelope>(Instance(), m_startValue, m_endValue);
    for (int32_t i = 0; i < Count(); ++i) {
        auto point = SupportsCached<IEnvelopePoint>(ItemAt(i));
        TTimeValue position = point->GetPosition();
        result->AddPoint(position,
                         point->GetValue() + iValue->GetValueAtPosition(position, iDuration),
                         point->GetTag());
    }
    for (int32_t i = 0, count = iValue->GetCount(); i < count; ++i) {
        TRef<IEnvelopePoint> point = iValue->GetItem(i);
        TTimeValue position = point->GetPosition();
        // Calls the unlocked form, since this envelope's read lock is already held.
        result->AddPoint(position, point->GetValue() + ValueAtPosition(position, iDuration),
                         point->GetTag());
    }
    return TRef<IEnvelope>(result.get());
}

} // namespace kestrova
