#pragma once
// TTrackCueDataItem: a track inside a long file (an album, a continuous mix, a recorded show),
// with its artists and title, as CUE sheets and tags describe it.

#include "core/string_list_ex.h"
#include "playlist/cue_data/base_cue_data_item.h"

#include <memory>

namespace kestrova {

class TTrackCueDataItem : public TBaseCueDataItem, public virtual ITrackCueDataItem {
    KESTROVA_CLASS(TTrackCueDataItem)
    KESTROVA_PROPERTIES()
public:
    explicit TTrackCueDataItem(const TInstanceRef& iInstance, TTimeValue iPosition = 0);

    static std::string GetClassID() { return "Track"; }
    static std::string GetClassDescription();

    TRef<IStrings> GetArtists() override { return m_artists; }
    std::string GetArtistsString() override;
    std::string GetTitle() override { return LockedGetString(m_title); }
    void SetTitle(const std::string& iValue) override { LockedSetString(m_title, iValue, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // Adds one "Artist" per artist, then "Title" when there is one.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;
    // "artists - title", or whichever of the two there is.
    std::string DoGetParameters() override;
    void BeforeDestruction() override;

private:
    // Behind m_artists, which shares the item's lock and the list, so an adapter kept after the
    // item is gone still works on a whole list.
    std::shared_ptr<TStringListEx> m_artistsList = std::make_shared<TStringListEx>();
    TRef<IStrings> m_artists;
    std::string m_title;
};

} // namespace kestrova
