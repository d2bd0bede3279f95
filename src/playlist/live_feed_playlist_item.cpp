/*
 * Gives the two live feed kinds their property tables, descriptions and audio sources. Both get
 * the relay from their shared settings; the finite kind then wraps it in a slave source that ends
 * it, while the infinite kind returns it as it is.
 */
#include "playlist/live_feed_playlist_item.h"

#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TFiniteLiveFeedPlaylistItem)
KESTROVA_CLASS_IMPL(TInfiniteLiveFeedPlaylistItem)

namespace {

// A template because the accessors are member pointers of the concrete class. The property is
// called "Delay" here, while the stored forms call it "RecordDelay".
template <class T> TPropertyTable LiveFeedProperties(const TPropertyTable* base) {
    return TPropertyTable(base, {Property<T>("RecordDevice", &T::GetRecordDevice,
                                             &T::SetRecordDevice),
                                 Property<T>("Delay", &T::GetDelay, &T::SetDelay)});
}

} // namespace

// The finite kind.

const TPropertyTable& TFiniteLiveFeedPlaylistItem::Properties() {
    // Built once, on the first call, on top of the base table, whose address it is given.
    static const TPropertyTable table =
        LiveFeedProperties<TFiniteLiveFeedPlaylistItem>(&TCueablePlaylistItem::Properties());
    return table;
}

std::string TFiniteLiveFeedPlaylistItem::GetClassDescription() {
    return _("Live Feed");
}

TRef<IAudioSource> TFiniteLiveFeedPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                            const TRef<IPlaybackDeviceList>&) {
    // The settings take no lock of their own while building, so the bracket must be open before
    // they are read.
    TUpdateBracket bracket(this);
    const TRef<IPlaylistItem> self(this);
    TRef<IAudioSource> source = m_settings.BuildSource(Instance(), iDevice, self);
    // The relay has no end of its own; the duration handed over is the one the item has at this
    // moment.
    return CreateSlaveAudioSource(Instance(), source, GetDuration(), self);
}

// The infinite kind.

const TPropertyTable& TInfiniteLiveFeedPlaylistItem::Properties() {
    static const TPropertyTable table =
        LiveFeedProperties<TInfiniteLiveFeedPlaylistItem>(&TPlaylistItem::Properties());
    return table;
}

std::string TInfiniteLiveFeedPlaylistItem::GetClassDescription() {
    return _("Live Feed (infinite)");
}

TRef<IAudioSource>
TInfiniteLiveFeedPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                           const TRef<IPlaybackDeviceList>&) {
    TUpdateBracket bracket(this);
    return m_settings.BuildSource(Instance(), iDevice, TRef<IPlaylistItem>(this));
}

} // namespace kestrova
