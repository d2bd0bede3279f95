#pragma once
// How the player panels and the playlist views reach an item's extra PFL window, which the
// editors provide: they register the window's operations here. While none are registered the
// panels hide their "PFL" entry and the "EXTRAPFL" commands do nothing. GUI thread only.

#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"

#include <functional>

class QWidget;

namespace kestrova {

struct TExtraPFLHooks {
    // Shows the item's extra PFL window and plays it at once: from its end (the end monitor)
    // with fromEnd, else from its start. metadata is the item's context in its playlist, or
    // null for none.
    std::function<void(QWidget* owner, const TInstanceRef& instance,
                       const TRef<IPlaylistItem>& item,
                       const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd)>
        Show;
    std::function<void(const TRef<IPlaylistItem>& item)> Close;
    std::function<bool(const TRef<IPlaylistItem>& item)> IsOpen;
};

// Replaces the registered operations; empty ones remove them.
void SetExtraPFLHooks(TExtraPFLHooks hooks);
// Whether an extra PFL window can be shown.
bool ExtraPFLAvailable();
// Each does nothing (IsExtraPFLOpen answers false) while none is registered.
void ShowExtraPFL(QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
                  const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd);
void CloseExtraPFL(const TRef<IPlaylistItem>& item);
bool IsExtraPFLOpen(const TRef<IPlaylistItem>& item);
// Closes the item's window when one is open, else shows it.
void ToggleExtraPFL(QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
                    const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd);

} // namespace kestrova
