#pragma once
// TEnvelope: an item's volume envelope. It keeps its points in list order and, rebuilt after
// every change, their positions and values sorted by position, which the gain lookups walk.

#include "core/contracts/envelope.h"

namespace kestrova {

class TEnvelope : public TPersistentList, public virtual IEnvelope {
    KESTROVA_CLASS(TEnvelope)
public:
    // iStartValue: the gain before the first point; iEndValue: the gain at the item's end.
    explicit TEnvelope(const TInstanceRef& iInstance, float iStartValue = 0, float iEndValue = 0);

    TRef<IEnvelopePoint> AddPoint(TTimeValue iPosition, float iValue,
                                  const std::string& iTag) override;
    TTimeValue GetPosition(int32_t iIndex) override;
    float GetValue(int32_t iIndex) override;
    void GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) override;
    float GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) override;
    TRef<IEnvelopePoint> GetItem(int32_t iIndex) override;
    void RemoveByTag(const std::string& iTag) override;
    TRef<IEnvelope> Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) override;

    std::string ClassXMLNodeName() const override { return "VolumeEnvelope"; }
    TGUID ClassGUID() const override { return IEnvelope::IID; }
    TGUID ClassItemGUID() const override { return IEnvelopePoint::IID; }

    // A change of any point is a change of the whole envelope.
    void ItemChanged(TChangeFlags flags, TObjectID itemID) override;

protected:
    void IncUpdateState() override;
    // Always a point, whatever class the document names.
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;

private:
    TRef<IEnvelopePoint> NewPoint();
    void CheckSortedIndex(int32_t iIndex) const;
    float ValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) const;

    const float m_startValue;
    const float m_endValue;
    TTimeValueArray m_sortedPositions;
    TSingleArray m_sortedValues;
};

} // namespace kestrova
