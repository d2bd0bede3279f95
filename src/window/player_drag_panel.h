#pragma once
// TPlayerDragPanel: the drag source of a player panel. While its player holds an item it offers
// that item, in a temporary playlist, to the views it is dragged onto. GUI thread only.

#include "core/contracts/instance_data.h"
#include "gui/views/drag_data_provider.h"
#include "playout/player_interface.h"

class QMimeData;

namespace kestrova {

// The hidden drag source of a panel: it offers the player's item as a temporary playlist.
class TPlayerDragPanel final : public IDragDataProvider {
public:
    explicit TPlayerDragPanel(const TInstanceRef& instance, IPlayerControl& player)
        : m_instance(instance), m_player(player) {}
    // Only playlists, and only while the player has an item.
    bool SupportsDragData(const TGUID& iid) override;
    // Raises "Invalid data type" for any other interface.
    TRef<IInterface> GetDragData(const TGUID& iid) override;
    int32_t GetDragDataLevel(const TRef<IInterface>&) override { return -1; }
    // The drag's data: the playlist's XML in the program's format, marked as this provider's;
    // null when there is nothing to drag.
    QMimeData* CreateDragMimeData();

private:
    TInstanceRef m_instance;
    IPlayerControl& m_player;
};

} // namespace kestrova
