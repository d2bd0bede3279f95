#pragma once
// TLiquidCartwallPlayer: what a click on a free-layout tile acts on. It plays the tile's item on
// the cart wall's output ("Cartwall" node, with that node's region outputs) through a source
// control of its own, and lets go of the control when the item ends or is stopped. It posts
// "LIQUIDCARTWALLPLAYER_CHANGE" whenever it starts or stops playing.

#include "core/contracts/liquid_cartwall.h"
#include "core/update_object.h"
#include "playout/source_control.h"

namespace kestrova {

class TLiquidCartwallPlayer : public TUpdateObject, public virtual ILiquidCartwallClickTarget {
    KESTROVA_CLASS(TLiquidCartwallPlayer)
public:
    static constexpr const char* kChangeMessage = "LIQUIDCARTWALLPLAYER_CHANGE";
    // The output node the tiles play on: the cart wall's own.
    static constexpr const char* kDeviceNode = "Cartwall";

    explicit TLiquidCartwallPlayer(const TInstanceRef& iInstance);

    // Any thread.
    void Click() override;
    bool GetIsPlaying() override;

    // The item the next click plays; one that plays goes on until it ends.
    void SetItem(const TRef<IPlaylistItem>& iItem);
    // The control of the item that plays, or none.
    TRef<ISourceControl> GetSourceControl() { return LockedGet(m_control); }

    // Stops what plays: a tile that goes leaves nothing sounding.
    void BeforeDestruction() override;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    // A delivery takes no bracket: the end of an item lets go of its control outside the lock.
    void BeginMessage() override {}
    void EndMessage() override {}
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    void Play(const TRef<IPlaylistItem>& item);
    // Stops and lets go of the control when it still is iControl; never with the lock held,
    // since a control freed here frees its queue.
    void LetGo(const TRef<ISourceControl>& iControl);

    TRef<IPlaylistItem> m_item;
    TRef<ISourceControl> m_control;
};

} // namespace kestrova
