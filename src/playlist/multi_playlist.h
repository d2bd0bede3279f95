#pragma once
// TMultiPlaylist: items laid out on one shared timeline instead of one after the other. The
// audio engine builds multi-sources and region sources from one, cueable items keep their child
// elements in one, and the mixdown writes a CUE sheet of one.

#include "core/contracts/playlist.h"

namespace kestrova {

class TMultiPlaylist : public TPersistentList, public virtual IMultiPlaylist {
    KESTROVA_CLASS(TMultiPlaylist)
public:
    using TPersistentList::TPersistentList;

    // How deep containers may nest in an expansion: a deeper one (or one that holds itself)
    // stops it.
    static constexpr int32_t kMaxContainerDepth = 32;

    TRef<IPlaylistItem> GetItem(int32_t iIndex) override;
    TRef<IMultiPlaylistItemMetadata> GetMetadata(int32_t iIndex) override;
    TTimeValue GetDuration() override { return LockedGetDouble(m_duration); }
    TRegions GetRegions() override;
    void AddItem(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                 TRegion iRegion, int32_t iLevel) override;
    void AddPlaylist(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand,
                     TRegion iRegion, int32_t iLevel, TTimeValue iExtraOffset) override;
    // multi_playlist_cue_sheet.cpp
    TRef<IStrings> CreateCueSheet(const std::string& iFilename, TTimeValue iMinCueIn,
                                  const TRegions& iRegions,
                                  TPlaylistItemTypes iItemTypes) override;

    std::string ClassXMLNodeName() const override { return "MultiPlaylist"; }
    TGUID ClassGUID() const override { return IMultiPlaylist::IID; }
    TGUID ClassItemGUID() const override { return IPlaylistItem::IID; }

protected:
    void IncUpdateState() override; // recomputes Duration
    TItem CreateItemMetadata(const TItem& item) override;

private:
    // iDepth counts the containers expanded on the way to this call.
    void AddItemAt(const TRef<IPlaylistItem>& iItem, TTimeValue iOffset, bool iExpand,
                   TRegion iRegion, int32_t iLevel, int32_t iDepth);
    void AddPlaylistAt(const TRef<IPlaylist>& iList, TTimeValue iOffset, bool iExpand,
                       TRegion iRegion, int32_t iLevel, TTimeValue iExtraOffset, int32_t iDepth);
    TRef<IMultiPlaylistItemMetadata> MetadataOf(int32_t index) const {
        return Supports<IMultiPlaylistItemMetadata>(MetadataAt(index));
    }

    TTimeValue m_duration = 0;
};

} // namespace kestrova
