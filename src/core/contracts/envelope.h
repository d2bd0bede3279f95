#pragma once
// IEnvelope and IEnvelopePoint: an item's volume envelope, points of (position in seconds, gain
// in dB, tag) between which the gain is interpolated in amplitude.

#include "core/date_time.h"
#include "core/persistent_list.h"

#include <string>
#include <vector>

namespace kestrova {

using TTimeValueArray = std::vector<TTimeValue>;
using TSingleArray = std::vector<float>;

class IEnvelopePoint : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{D4CFCD93-DD70-4991-9B33-383BFC16483F}");
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    virtual float GetValue() = 0; // dB; -999 or less is silence
    virtual void SetValue(float iValue) = 0;
    virtual std::string GetTag() = 0;
    virtual void SetTag(const std::string& iValue) = 0;
};

class IEnvelope : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{5E0A29EA-EBCB-4416-B6B5-D2141CCEE92E}");
    // A new point sharing the envelope's lock, appended to the list.
    virtual TRef<IEnvelopePoint> AddPoint(TTimeValue iPosition, float iValue,
                                          const std::string& iTag) = 0;
    // The iIndex-th position and its value in ascending order of position (not list order);
    // an index outside the points raises ERangeError.
    virtual TTimeValue GetPosition(int32_t iIndex) = 0;
    virtual float GetValue(int32_t iIndex) = 0;
    virtual void GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) = 0;
    // The gain in dB at iPosition of an item iDuration seconds long.
    virtual float GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) = 0;
    virtual TRef<IEnvelopePoint> GetItem(int32_t iIndex) = 0; // list order
    // Deletes, in one bracket, every point whose tag equals iTag exactly.
    virtual void RemoveByTag(const std::string& iTag) = 0;
    // A new envelope with every point of both, each raised by the other's gain at its position.
    virtual TRef<IEnvelope> Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) = 0;
};

} // namespace kestrova
