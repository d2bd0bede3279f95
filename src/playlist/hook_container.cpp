/*
 * Assembles a container from hook excerpts of a list of items. HookOf prepares a clone of each
 * item, so the source items are left as they are, and CreateHookContainer lines the clones up in
 * the new container's playlist while it collects their titles. The container's own properties are
 * set last, after the playlist's update bracket has closed.
 */
#include "playlist/hook_container.h"

#include "core/translate.h"
#include "playlist/container_playlist_item.h"

namespace kestrova {

namespace {

TRef<IPlaylistItem> HookOf(const TRef<IPlaylistItem>& iItem) {
    auto hook = Supports<IPlaylistItem>(iItem->Clone());
    TUpdateBracket bracket(hook.get());
    hook->GetCueData()->Clear();
    hook->SetCuePosition(ptCueIn, hook->GetCuePosition(ptHookIn));
    hook->SetCuePosition(ptFadeOut, hook->GetCuePosition(ptHookFade));
    hook->SetCuePosition(ptCueOut, hook->GetCuePosition(ptHookOut));
    return hook;
}

} // namespace

TRef<IContainerPlaylistItem> CreateHookContainer(const TInstanceRef& iInstance,
                                                 const TRef<IPlaylist>& iItems) {
    auto container = New<TContainerPlaylistItem>(iInstance);
    TRef<IPlaylist> playlist = container->GetPlaylist();
    std::string title;
    {
        TUpdateBracket bracket(playlist.get());
        auto add = [&](const TRef<IPlaylistItem>& item) {
            playlist->Add(TRef<IInterface>(item.get()));
        };
        // Opener, sweeper and closer are each optional; one that the repository does not give is
        // left out.
        if (auto opener = iInstance->GetRepositoryItem(riHookOpener))
            add(opener);
        const TRef<IPlaylistItem> sweeper = iInstance->GetRepositoryItem(riHookSweeper);
        // Held across the loop, because the count is taken once and must stay valid for every
        // index.
        TReadBracket<IPlaylist> source(iItems.get());
        for (int32_t i = 0, count = iItems->GetCount(); i < count; ++i) {
            const TRef<IPlaylistItem> item = iItems->GetItem(i);
            title += (i > 0 ? ", " : "") + item->GetTitle();
            add(HookOf(item));
            // Only gaps between hooks get a sweeper: three items give two, a single item none.
            // Each gap gets its own clone.
            if (sweeper && i + 1 < count)
                add(Supports<IPlaylistItem>(sweeper->Clone()));
        }
        if (auto closer = iInstance->GetRepositoryItem(riHookCloser))
            add(closer);
    }
    TUpdateBracket bracket(container.get());
    container->SetTitle(title);
    container->GetArtists()->Add(_("Hook Container"));
    TPlaylistItemOptions options = container->GetOptions();
    // The flag is added to the options the container already has, so those stay set.
    container->SetOptions(options.Include(pioNoLogging));
    return TRef<IContainerPlaylistItem>(container.get());
}

} // namespace kestrova
