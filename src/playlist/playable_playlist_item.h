#pragma once
// TPlayablePlaylistItem: the base of every item that produces audio. It adds the item's own
// fade duration and its amplification to the item base; each concrete kind builds its source.

#include "playlist/playlist_item.h"

namespace kestrova {

class TPlayablePlaylistItem : public TPlaylistItem {
    KESTROVA_CLASS(TPlayablePlaylistItem)
public:
    using TPlaylistItem::TPlaylistItem;

    TPlaylistItemCapabilities GetCapabilities() override;
    TTimeValue GetFadeDuration() override { return LockedGetDouble(m_fadeDuration); }
    void SetFadeDuration(TTimeValue iValue) override {
        LockedSetDouble(m_fadeDuration, iValue, kDataChanged);
    }
    float GetAmplification() override { return LockedGetSingle(m_amplification); }
    void SetAmplification(float iValue) override {
        LockedSetSingle(m_amplification, iValue, kDataChanged);
    }
    // Such an item plays in the region it is given, whichever that is.
    TRegions GetRegions(TRegion iDefault) override;

protected:
    // From a playable source only; other sources leave both values.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // An "Amplification" that is no number raises EConvertError and fails the load.
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    TTimeValue m_fadeDuration = 0; // 0: not set
    float m_amplification = 0;     // dB
};

} // namespace kestrova
