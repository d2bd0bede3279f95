#pragma once
// How list views open the item properties dialog, which the editors provide: they register a
// creator that shows the dialog modally for an item and its metadata and answers its modal
// result, and one that opens it as a window of its own (the player panels). Without a
// registered creator nothing opens. GUI thread only.

#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"

#include <functional>

class QWidget;

namespace kestrova {

using TEditPlaylistItemDialog =
    std::function<int(QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
                      const TRef<IPlaylistItemMetadata>& metadata, bool readOnly)>;

// Replaces the creator; an empty one removes it.
void SetEditPlaylistItemDialog(TEditPlaylistItemDialog creator);
// Shows the dialog; answers its modal result, or -1 when no creator is registered.
int ShowEditPlaylistItemDialog(QWidget* owner, const TInstanceRef& instance,
                               const TRef<IPlaylistItem>& item,
                               const TRef<IPlaylistItemMetadata>& metadata, bool readOnly);

using TItemPropertiesWindow =
    std::function<void(QWidget* owner, const TInstanceRef& instance,
                       const TRef<IPlaylistItem>& item, const TRef<IPlaylistItemMetadata>& metadata)>;

// Replaces the non-modal creator; an empty one removes it.
void SetItemPropertiesWindow(TItemPropertiesWindow creator);
// Opens the dialog non-modally; false when no creator is registered.
bool ShowItemPropertiesWindow(QWidget* owner, const TInstanceRef& instance,
                              const TRef<IPlaylistItem>& item,
                              const TRef<IPlaylistItemMetadata>& metadata);

} // namespace kestrova
