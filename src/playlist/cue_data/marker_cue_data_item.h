#pragma once
// Markers at an item's cue positions, placed into a playing source so that the playout hears
// when playback passes them. They live only as long as the source; the item itself stores its
// positions, so a marker is never written.

#include "playlist/cue_data/base_cue_data_item.h"

namespace kestrova {

class TBaseMarkerCueDataItem : public TBaseCueDataItem, public virtual IBaseMarkerCueDataItem {
    KESTROVA_CLASS(TBaseMarkerCueDataItem)
public:
    explicit TBaseMarkerCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition = 0,
                                    TCuePositionType iPositionType = ptCueIn);

    TCuePositionType GetPositionType() override { return LockedGet(m_positionType); }
    void SetPositionType(TCuePositionType iValue) override {
        LockedSet(m_positionType, iValue, cdAll);
    }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // A "Type" naming no position leaves the type as it is.
    void DoLoadFromXML(const XmlNode& iXML) override;
    // Raises ELogicError: writing a marker is a programming error.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    std::string DoGetParameters() override; // the position's caption

private:
    TCuePositionType m_positionType;
};

class TMarkerCueDataItem : public TBaseMarkerCueDataItem, public virtual IMarkerCueDataitem {
    KESTROVA_CLASS(TMarkerCueDataItem)
public:
    using TBaseMarkerCueDataItem::TBaseMarkerCueDataItem;

    static std::string GetClassID() { return "Marker"; }
    static std::string GetClassDescription();
};

// The point at which the playout warns that the item is about to end.
class TEOFWarningCueDataItem : public TBaseCueDataItem, public virtual IEOFWarningCueDataItem {
    KESTROVA_CLASS(TEOFWarningCueDataItem)
public:
    using TBaseCueDataItem::TBaseCueDataItem;
};

} // namespace kestrova
