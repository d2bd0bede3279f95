#pragma once
// TCartPlayerControlPlaylist: the stack of a cart pad. It shares the cart wall's lock, and each
// of its update brackets nests one of its pad, so the pad reacts (loads its first item, tells
// its views) once the outermost change is complete. Only playable items enter, and the pad
// decides whether its loaded item may leave.

#include "playlist/playlist.h"
#include "playout/cart_player_interface.h"

#include <atomic>
#include <vector>

namespace kestrova {

class TCartPlayerControl;

class TCartPlayerControlPlaylist : public TPlaylist, public virtual ICartPlayerControlPlaylist {
    KESTROVA_CLASS(TCartPlayerControlPlaylist)
public:
    // iPlayer is not counted: the pad owns the stack and detaches it before it goes.
    TCartPlayerControlPlaylist(const TInstanceRef& iInstance, TCartPlayerControl* iPlayer);

    void DetachPlayer() override;

    void BeginUpdate() override;
    void EndUpdate() override;
    // Copies of the stack are plain playlists.
    TRef<IBaseList> CreateEmpty() override;

protected:
    void NotifyChange() override;
    // Raises "Item is not playable." for an item that cannot play.
    void ItemInserting(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemDeleting(const TItem& item, const TItem& metadata, int32_t index, bool clearing,
                      bool& ioAllow) override;

private:
    std::atomic<TCartPlayerControl*> m_player;
    // Per open bracket, whether it opened one of the pad: a pad detached meanwhile is not
    // closed by the bracket that did not open it.
    std::vector<TCartPlayerControl*> m_playerBrackets;
};

} // namespace kestrova
