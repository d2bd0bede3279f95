/*
 * Ties each edit of a pad's stack to the pad itself. BeginUpdate and EndUpdate wrap the base's
 * bracket in one of the pad; within it, ItemInserting rejects items, ItemDeleting asks the pad and
 * NotifyChange marks it changed. After DetachPlayer the same calls work without a pad.
 */
#include "playout/cart_player_control_playlist.h"

#include "core/contracts/factory.h"
#include "core/exceptions.h"
#include "core/translate.h"
#include "playout/cart_player_control.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TCartPlayerControlPlaylist)

TCartPlayerControlPlaylist::TCartPlayerControlPlaylist(const TInstanceRef& iInstance,
                                                       TCartPlayerControl* iPlayer)
    : TPlaylist(iInstance), m_player(iPlayer) {}

void TCartPlayerControlPlaylist::DetachPlayer() {
    IMutex* lock = LockWrite();
    m_player = nullptr;
    // Entries are nulled, not removed, so each open bracket still finds its own entry to pop.
    for (auto& player : m_playerBrackets) player = nullptr;
    lock->EndWrite();
}

void TCartPlayerControlPlaylist::BeginUpdate() {
    // The pad's bracket first: it is the outer one, so the pad reacts after the stack's own end.
    TCartPlayerControl* player = m_player.load();
    if (player) player->BeginUpdate();
    try {
        TPlaylist::BeginUpdate();
    } catch (...) {
        // The pad's bracket is undone and nothing is recorded, so a failed begin must not be
        // followed by EndUpdate.
        if (player) player->EndUpdate();
        throw;
    }
    m_playerBrackets.push_back(player);
}

void TCartPlayerControlPlaylist::EndUpdate() {
    // Takes the pad recorded by the matching BeginUpdate, since m_player may have been cleared
    // since. Without an open bracket, back() on the empty vector is undefined.
    TCartPlayerControl* player = m_playerBrackets.back();
    m_playerBrackets.pop_back();
    try {
        TPlaylist::EndUpdate();
    } catch (...) {
        if (player) player->EndUpdate();
        throw;
    }
    if (player) player->EndUpdate();
}

TRef<IBaseList> TCartPlayerControlPlaylist::CreateEmpty() {
    IFactory* factory = Instance()->GetFactory();
    if (!factory) return TPlaylist::CreateEmpty();
    return TRef<IBaseList>(factory->CreateTemporaryPlaylist().get());
}

void TCartPlayerControlPlaylist::NotifyChange() {
    // The pad's own bracket closes after the stack's, so flags set here are in place by then.
    if (ChangeFlags() != 0)
        if (TCartPlayerControl* player = m_player.load()) player->StackChanged();
    TPlaylist::NotifyChange();
}

void TCartPlayerControlPlaylist::ItemInserting(const TItem& item, const TItem& metadata,
                                               int32_t index) {
    TPlaylist::ItemInserting(item, metadata, index);
    auto playlistItem = Supports<IPlaylistItem>(item);
    // An item that is no IPlaylistItem at all is refused too.
    if (!playlistItem || !playlistItem->IsPlayable()) throw EMessage(_("Item is not playable."));
}

void TCartPlayerControlPlaylist::ItemDeleting(const TItem& item, const TItem& metadata,
                                              int32_t index, bool clearing, bool& ioAllow) {
    TPlaylist::ItemDeleting(item, metadata, index, clearing, ioAllow);
    // Runs after the base, so for the loaded item the pad's answer replaces the base's.
    if (TCartPlayerControl* player = m_player.load()) player->CanDeleteStackItem(index, clearing, ioAllow);
}

} // namespace kestrova
