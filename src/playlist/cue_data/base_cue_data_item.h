#pragma once
// TBaseCueDataItem: one time-stamped point of an item's cue data. The kinds add what they mark
// (a track, a cue position, the end-of-file warning) and how they show it.

#include "core/contracts/cue_data.h"

namespace kestrova {

class TBaseCueDataItem : public TPersistentListItem, public virtual ICueDataItem {
    KESTROVA_CLASS(TBaseCueDataItem)
    KESTROVA_PROPERTIES()
public:
    explicit TBaseCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition = 0);

    static std::string GetClassTypeDescription();

    std::string GetDescription() override { return GetObjectClassDescription(); }
    TTimeValue GetPosition() override { return LockedGetDouble(m_position); }
    void SetPosition(TTimeValue iValue) override { LockedSetDouble(m_position, iValue, cdAll); }
    std::string GetParameters() override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "CueDataItem" with "Position" and "Class", in this order.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    // Called under the item's lock.
    virtual std::string DoGetParameters() { return {}; }

private:
    TTimeValue m_position;
};

} // namespace kestrova
