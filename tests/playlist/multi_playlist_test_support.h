/*
 * Stands in for the real containers with plain playlists that a test fills through GetPlaylist or
 * GetContent. Both hand out the playlist they hold and not a copy, so what a test adds is what the
 * multi-playlist later expands. The fade and auto-fill settings are fixed: their setters drop the
 * value.
 */
#pragma once
// Doubles of the multi-playlist tests: a container and a region container.

#include "core/contracts/playlist_item_kinds.h"
#include "cueable_test_support.h"
#include "playlist/multi_playlist.h"
#include "playlist/playlist.h"

#include <map>

namespace kestrova::test {

class TTestContainer : public TCueablePlaylistItem, public virtual IContainerPlaylistItem {
    KESTROVA_CLASS(TTestContainer)
public:
    explicit TTestContainer(const TInstanceRef& iInstance)
        : TCueablePlaylistItem(iInstance), m_playlist(New<TPlaylist>(iInstance).get()) {}
    TRef<IPlaylist> GetPlaylist() override { return m_playlist; }
    TTimeValue GetInnerFadeDuration() override { return 0; }
    void SetInnerFadeDuration(TTimeValue) override {}

private:
    TRef<IPlaylist> m_playlist;
};
inline KESTROVA_CLASS_IMPL(TTestContainer)

class TTestRegionContainer : public TCueablePlaylistItem,
                             public virtual IRegionContainerPlaylistItem {
    KESTROVA_CLASS(TTestRegionContainer)
public:
    using TCueablePlaylistItem::TCueablePlaylistItem;
    bool HasContent(TRegion iRegion) override {
        // Looks up with find, as the index operator would create an entry for a region that was
        // merely asked about. A playlist that was made but stayed empty counts as no content.
        auto found = m_content.find(iRegion);
        return found != m_content.end() && found->second->GetCount() > 0;
    }
    TRef<IPlaylist> GetContent(TRegion iRegion) override {
        // The reference points into the map, so filling it stores the new playlist for later
        // calls.
        TRef<IPlaylist>& content = m_content[iRegion];
        if (!content)
            content = TRef<IPlaylist>(New<TPlaylist>(Instance()).get());
        return content;
    }
    TAutoFillMethod GetAutoFillMethod() override { return afmNone; }
    void SetAutoFillMethod(TAutoFillMethod) override {}

private:
    std::map<TRegion, TRef<IPlaylist>> m_content;
};
inline KESTROVA_CLASS_IMPL(TTestRegionContainer)

} // namespace kestrova::test
