/*
 * Forwards calls to three callbacks held in one process-wide record that starts empty. Each
 * callback is tested on its own, so a partly filled record is allowed, and a null item is stopped
 * here before it reaches one. ToggleExtraPFL is built from the other functions.
 */
#include "gui/views/extra_pfl_hook.h"

#include <utility>

namespace kestrova {
namespace {

TExtraPFLHooks& RegisteredExtraPFL() {
    static TExtraPFLHooks hooks;
    return hooks;
}

} // namespace

void SetExtraPFLHooks(TExtraPFLHooks hooks) { RegisteredExtraPFL() = std::move(hooks); }

// Only Show decides this; Close and IsOpen may still be empty.
bool ExtraPFLAvailable() { return static_cast<bool>(RegisteredExtraPFL().Show); }

void ShowExtraPFL(QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
                  const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd) {
    // A copy: the window may register other operations while it opens.
    const auto show = RegisteredExtraPFL().Show;
    if (show && item)
        show(owner, instance, item, metadata, fromEnd);
}

void CloseExtraPFL(const TRef<IPlaylistItem>& item) {
    const auto close = RegisteredExtraPFL().Close;
    if (close && item)
        close(item);
}

bool IsExtraPFLOpen(const TRef<IPlaylistItem>& item) {
    const auto isOpen = RegisteredExtraPFL().IsOpen;
    return isOpen && item && isOpen(item);
}

void ToggleExtraPFL(QWidget* owner, const TInstanceRef& instance, const TRef<IPlaylistItem>& item,
                    const TRef<IPlaylistItemMetadata>& metadata, bool fromEnd) {
    // Without an IsOpen callback this is false, so a toggle then goes to Show each time.
    if (IsExtraPFLOpen(item))
        CloseExtraPFL(item);
    else
        ShowExtraPFL(owner, instance, item, metadata, fromEnd);
}

} // namespace kestrova
