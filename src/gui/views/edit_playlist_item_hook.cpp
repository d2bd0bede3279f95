/*
 * Keeps two replaceable callbacks, one for the modal dialog and one for the separate window, each
 * in a function-local static that starts empty. The setters overwrite them, and the Show functions
 * call whatever is registered at that moment. The two are independent, so one can be present
 * without the other.
 */
#include "gui/views/edit_playlist_item_hook.h"

#include <utility>

namespace kestrova {
namespace {

TEditPlaylistItemDialog& Creator() {
    static TEditPlaylistItemDialog creator;
    return creator;
}

TItemPropertiesWindow& WindowCreator() {
    static TItemPropertiesWindow creator;
    return creator;
}

} // namespace

void SetEditPlaylistItemDialog(TEditPlaylistItemDialog creator) { Creator() = std::move(creator); }

int ShowEditPlaylistItemDialog(QWidget* owner, const TInstanceRef& instance,
                               const TRef<IPlaylistItem>& item,
                               const TRef<IPlaylistItemMetadata>& metadata, bool readOnly) {
    // A copy: the dialog may register another creator while it runs.
    const TEditPlaylistItemDialog creator = Creator();
    // The -1 stands apart from the dialog's own result only if creators do not return -1
    // themselves.
    return creator ? creator(owner, instance, item, metadata, readOnly) : -1;
}

void SetItemPropertiesWindow(TItemPropertiesWindow creator) {
    WindowCreator() = std::move(creator);
}

bool ShowItemPropertiesWindow(QWidget* owner, const TInstanceRef& instance,
                              const TRef<IPlaylistItem>& item,
                              const TRef<IPlaylistItemMetadata>& metadata) {
    // Copied so that replacing the creator during the call does not destroy the function being
    // run.
    const TItemPropertiesWindow creator = WindowCreator();
    if (!creator)
        return false;
    creator(owner, instance, item, metadata);
    return true;
}

} // namespace kestrova
