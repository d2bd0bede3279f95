/*
 * Builds and tears down two of the generator's item kinds. One only takes a fixed title. The other
 * owns a temporary playlist from construction until just before destruction and reports the summed
 * durations of that list as its own, so an empty list gives 0.
 */
#include "db/generator/error_dummy_playlist_item.h"

#include "core/contracts/factory.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TErrorDummyPlaylistItem)
KESTROVA_CLASS_IMPL(TTempContainerPlaylistItem)

void TErrorDummyPlaylistItem::AfterConstruction() {
    TDummyPlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetTitle(_("Error"));
}

void TTempContainerPlaylistItem::AfterConstruction() {
    TContainerPlaylistItem::AfterConstruction();
    m_carried = Instance()->GetFactory()->CreateTemporaryPlaylist();
}

void TTempContainerPlaylistItem::BeforeDestruction() {
    // Released before the base tears down, the reverse of the order in AfterConstruction.
    m_carried = nullptr;
    TContainerPlaylistItem::BeforeDestruction();
}

TTimeValue TTempContainerPlaylistItem::GetEffectivePlaybackDuration() {
    TReadBracket<IPlaylist> bracket(m_carried.get());
    TTimeValue total = 0;
    for (int32_t i = 0, count = m_carried->GetCount(); i < count; ++i)
        total += m_carried->GetItem(i)->GetEffectivePlaybackDuration();
    return total;
}

} // namespace kestrova
