#pragma once
// IPlaylistItem: one entry of a playlist, stored and rebuilt like every persistent list item.
// The factory finds the item classes under this GUID.

#include "core/persistent_list_item.h"

namespace kestrova {

class IPlaylistItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}");
};

} // namespace kestrova
