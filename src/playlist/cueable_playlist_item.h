#pragma once
// TCueablePlaylistItem: the base of every item whose audio can be cued (file, silence, stream,
// container, live-feed items). To the playable item it adds the twelve cue positions, tempo and
// pitch, the item's own cue data and its child elements, and the effective ends that follow
// from the positions. Its stored forms are in cueable_playlist_item_xml.cpp and
// cueable_playlist_item_tree.cpp.

#include "core/cue_positions.h"
#include "playlist/embedded_lists.h"
#include "playlist/playable_playlist_item.h"

namespace kestrova {

// Change flags of a playlist item that its cueable kinds raise.
inline constexpr TChangeFlags cdPIPositionValue = 0x2;
inline constexpr TChangeFlags cdPITempo = 0x80;
inline constexpr TChangeFlags cdPIPitch = 0x100;
inline constexpr TChangeFlags cdPICueData = 0x4000;

class TCueablePlaylistItem : public TPlayablePlaylistItem {
    KESTROVA_CLASS(TCueablePlaylistItem)
    KESTROVA_PROPERTIES()
public:
    explicit TCueablePlaylistItem(const TInstanceRef& iInstance);

    void AfterConstruction() override;
    void BeforeDestruction() override;

    TPlaylistItemCapabilities GetCapabilities() override;
    // The earliest of Duration, Cue Out, Start Next and Fade Out that is set and not before Cue In.
    TTimeValue GetEffectivePlaybackEnd() override;
    TTimeValue GetEffectivePlaybackDuration() override;
    // Duration or an earlier Cue Out; Start Next and Fade Out as the global options say.
    TTimeValue GetEffectiveDisplayEnd() override;
    TTimeValue GetEffectiveDisplayDuration() override;
    TTimeValue GetHearableDuration() override;
    TTimeValue GetCuePosition(TCuePositionType iType) override;
    void SetCuePosition(TCuePositionType iType, TTimeValue iValue) override;
    TRef<ICueData> GetCueData() override;
    float GetPitch() override { return LockedGetSingle(m_pitch); }
    void SetPitch(float iValue) override { LockedSetSingle(m_pitch, iValue, cdPIPitch); }
    float GetTempo() override { return LockedGetSingle(m_tempo); }
    void SetTempo(float iValue) override { LockedSetSingle(m_tempo, iValue, cdPITempo); }
    TTimeValue GetFadeEnd() override;
    TRef<IMultiPlaylist> GetChildElements() override;

    // The embedded lists report their changes; they hold the lock the three share.
    void CueDataChanged();
    void ChildElementsChanged();

protected:
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    TTimeValue PlaybackEnd();
    TTimeValue DisplayEnd();
    XmlElement CueDataAsXML(const TRef<XmlDocument>& iDocument);
    void ReadCueDataFromXML(const XmlElement& iXML);
    // A legacy element named after a position: its "Value" children set it.
    void ReadLegacyPositionFromXML(const XmlElement& iXML);

    float m_tempo = 0; // 0: unchanged
    float m_pitch = 0; // 0: unchanged
    TRef<TEmbeddedCueData> m_cueData;
    TRef<TEmbeddedMultiPlaylist> m_childElements;
    TCuePositions m_positions{}; // seconds from the start of the audio; 0: not set
};

} // namespace kestrova
