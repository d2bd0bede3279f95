/*
 * Keeps the position syncs on a channel in step with the cue items. Each item's metadata remembers
 * the sync and the position it was placed for; ReplaceSyncs compares these with the item and moves
 * what differs. It runs from IncUpdateState and when a contained item reports a change.
 */
#include "audio/bass_cue_data.h"

#include "core/base_message.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassCueDataItemMetadata)
KESTROVA_CLASS_IMPL(TBassCueData)

void TBassCueData::SetChannel(sound::HSTREAM iValue) {
    // Channel, flags and user belong in place before items get their syncs: ReplaceSyncs looks
    // only at position and offset, so a change here moves no existing sync.
    TUpdateBracket bracket(this);
    m_channel = iValue;
}

void TBassCueData::SetSyncFlags(uint32_t iValue) {
    TUpdateBracket bracket(this);
    m_syncFlags = iValue;
}

void TBassCueData::SetSyncUser(TCallbackTarget* iValue) {
    TUpdateBracket bracket(this);
    m_syncUser = iValue;
}

void TBassCueData::SetOffset(TTimeValue iValue) { LockedSet(m_offset, iValue, cdAll); }

TRef<ICueDataItem> TBassCueData::FindItemBySync(sound::HSYNC iSync) {
    TReadBracket lock(this);
    // 0 marks an item without a sync; searching for it would return the first such item.
    if (iSync == 0) return nullptr;
    for (int32_t i = 0; i < Count(); ++i)
        if (auto metadata = Supports<IBassCueDataItemMetadata>(MetadataAt(i)))
            if (metadata->GetSync() == iSync) return Supports<ICueDataItem>(ItemAt(i));
    return nullptr;
}

IBaseList::TItem TBassCueData::CreateItemMetadata(const TItem&) {
    return TItem(New<TBassCueDataItemMetadata>(Instance()).get());
}

void TBassCueData::ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                               bool clearing) {
    // Removed while the metadata still holds the handle; otherwise the channel would keep a sync
    // that belongs to no item.
    if (auto syncMetadata = Supports<IBassCueDataItemMetadata>(metadata))
        if (const sound::HSYNC sync = syncMetadata->GetSync(); sync != 0)
            sound::ChannelRemoveSync(m_channel, sync);
    TCueData::ItemDeleted(item, metadata, index, clearing);
}

void TBassCueData::IncUpdateState() {
    TCueData::IncUpdateState();
    if (ReplaceSyncs()) AddChangeFlags(cdBLContent);
}

void TBassCueData::HandleMessage(const TMessageRef& iMessage) {
    TCueData::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == "CHANGE" && ContainsItemID(iMessage->GetSender()) &&
        ReplaceSyncs())
        AddChangeFlags(cdBLContent);
}

bool TBassCueData::NeedsSync(const TRef<ICueDataItem>& item, TTimeValue position) {
    // Markers only at the positions a source control acts upon, and never at the very start,
    // where the control acts by itself; every other cue item is reported also at 0.
    if (auto marker = Supports<IMarkerCueDataitem>(item)) {
        if (position == 0.0) return false;
        switch (marker->GetPositionType()) {
        case ptHookFade:
        case ptHookOut:
        case ptStartNext:
        case ptFadeOut:
        case ptCueOut:
            return true;
        default:
            return false;
        }
    }
    return true;
}

bool TBassCueData::ReplaceSyncs() {
    bool changed = false;
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<ICueDataItem>(ItemAt(i));
        auto metadata = Supports<IBassCueDataItemMetadata>(MetadataAt(i));
        if (!item || !metadata) continue;
        const TTimeValue position = item->GetPosition();
        if (metadata->GetPosition() == position && m_offset == m_appliedOffset) continue;
        if (const sound::HSYNC old = metadata->GetSync(); old != 0) {
            sound::ChannelRemoveSync(m_channel, old);
            metadata->SetSync(0);
            changed = true;
        }
        // Recorded even when no sync is needed, so the item is skipped until it moves.
        metadata->SetPosition(position);
        if (!NeedsSync(item, position)) continue;
        // A sync that cannot be placed stays 0 and never fires.
        const sound::QWORD bytes = sound::ChannelSeconds2Bytes(m_channel, position - m_offset);
        // An item at 10 s with an offset of 2 s gets its sync at 8 s of channel time.
        metadata->SetSync(sound::ChannelSetSync(m_channel, sound::SYNC_POS | m_syncFlags, bytes,
                                                &BassCueSyncProc, m_syncUser));
        changed = true;
    }
    // Set only after the loop; any earlier, the remaining unmoved items would be skipped and keep
    // syncs of the old offset.
    m_appliedOffset = m_offset;
    return changed;
}

} // namespace kestrova
