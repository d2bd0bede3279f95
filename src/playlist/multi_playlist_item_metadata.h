#pragma once
// TMultiPlaylistItemMetadata: where an entry of a multi-playlist lies on the timeline. The
// values are worked out each time a multi-playlist is built, so they are not stored.

#include "core/contracts/playlist.h"

namespace kestrova {

class TMultiPlaylistItemMetadata : public TPersistentListItemMetadata,
                                   public virtual IMultiPlaylistItemMetadata {
    KESTROVA_CLASS(TMultiPlaylistItemMetadata)
public:
    explicit TMultiPlaylistItemMetadata(const TInstanceRef& iInstance,
                                        TPersistentList* iList = nullptr)
        : TPersistentListItemMetadata(iInstance, iList) {}

    int32_t GetLevel() override { return LockedGetInteger(m_level); }
    void SetLevel(int32_t iValue) override { LockedSetInteger(m_level, iValue, cdAll); }
    TRegion GetRegion() override { return LockedGetByte(m_region); }
    void SetRegion(TRegion iValue) override { LockedSetByte(m_region, iValue, cdAll); }
    bool GetExpanded() override { return LockedGetBoolean(m_expanded); }
    void SetExpanded(bool iValue) override { LockedSetBoolean(m_expanded, iValue, cdAll); }
    TTimeValue GetOffset() override { return LockedGetDouble(m_offset); }
    void SetOffset(TTimeValue iValue) override { LockedSetDouble(m_offset, iValue, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>&) override { return {}; }

private:
    int32_t m_level = 0;
    TRegion m_region = 0;
    bool m_expanded = false;
    TTimeValue m_offset = 0;
};

} // namespace kestrova
