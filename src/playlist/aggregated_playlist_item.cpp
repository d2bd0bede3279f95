/*
 * Turns an item that holds other items into one audio source. BuildSource first measures the inner
 * items, then asks for the item list afresh and hands it to the device, either whole or region by
 * region. A per-thread counter, raised and lowered by TNestingLevel objects, limits how deep
 * containers go.
 */
#include "playlist/aggregated_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/playlist.h"
#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TAggregatedPlaylistItem)

namespace {

thread_local int tNestingLevel = 0;

} // namespace

TAggregatedPlaylistItem::TNestingLevel::TNestingLevel() {
    // Checked before counting: a constructor that throws gets no destructor call, so counting
    // first would leave the level one too high for good. With kMaxNesting at 32, the 33rd level
    // held at once on a thread throws.
    if (tNestingLevel >= kMaxNesting)
        throw Exception(_("Containers are nested too deeply."));
    ++tNestingLevel;
}

TAggregatedPlaylistItem::TNestingLevel::~TNestingLevel() {
    --tNestingLevel;
}

void TAggregatedPlaylistItem::HandleContentMessage(const TMessageRef& iMessage) {
    const std::string& type = iMessage->GetMessageType();
    if (type == "PLAYLIST_CHANGE" || type == "PLAYLIST_ITEMCHANGE")
        AddChangeFlags(kContentChanged);
}

TRef<IAudioSource>
TAggregatedPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                     const TRef<IPlaybackDeviceList>& iRegionDevices) {
    TUpdateBracket bracket(this);
    RefreshInnerDurations(iDevice, iRegionDevices);

    const TRef<IMultiPlaylist> items = CreateAggregatedItems();
    if (items->GetCount() == 0)
        throw Exception(_("Container is empty."));
    const TRef<IPlaylistItem> self(this);
    if (iDevice->GetCapabilities().Contains(pdcMultiRegion))
        return iDevice->BuildMultiRegionSource(self, items, false);

    const TRegions regions = items->GetRegions();
    const bool failsafe = Instance()->GetOptions().Contains(goFailsafeContainers);
    const int32_t deviceCount =
        iRegionDevices ? std::min<int32_t>(iRegionDevices->GetCount(), 255) : 0;
    TInterfaceList sources;
    // Region 0 is the main device, and region n is entry n - 1 of iRegionDevices. With two entries
    // and items in regions 0, 2 and 3, region 1 is skipped as unused, region 2 takes entry 1, and
    // region 3 gets no source because the loop ends at 2.
    for (int32_t region = 0; region <= deviceCount; ++region) {
        if (!regions.test(static_cast<size_t>(region)))
            continue;
        const TRef<IPlaybackDevice> device =
            region == 0 ? iDevice : iRegionDevices->GetItem(region - 1);
        TRegions only;
        only.set(static_cast<size_t>(region));
        TRef<IAudioSource> source = device->BuildMultiSource(self, items, only, failsafe);
        source->SetRegion(static_cast<TRegion>(region));
        sources.push_back(TRef<IInterface>(source.get()));
    }
    if (sources.size() == 1)
        return Supports<IAudioSource>(sources.front());
    return CreateSlaveAudioSource(Instance(), sources, items->GetDuration(), self);
}

// The sources are built only to learn their lengths and are dropped at once.
void TAggregatedPlaylistItem::RefreshInnerDurations(
    const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) {
    const TRef<IMultiPlaylist> items = CreateAggregatedItems();
    for (int32_t i = 0, count = items->GetCount(); i < count; ++i) {
        TRef<IPlaylistItem> item = items->GetItem(i);
        TRef<IAudioSource> source = item->BuildSource(iDevice, iRegionDevices);
        item->SetDuration(source->GetDuration());
    }
}

} // namespace kestrova
