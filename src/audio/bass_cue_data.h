#pragma once
// TBassCueData: the cue data of a sound-layer source. It keeps one position sync on the channel
// per cue item that the playout acts upon, so that the render passing a cue position becomes a
// message to the source. Syncs are re-placed only for items whose position (or the list's
// offset) changed, so an unchanged item keeps its sync handle.

#include "audio/bass_callback_target.h"
#include "core/update_object.h"
#include "playlist/cue_data/cue_data.h"

namespace kestrova {

class IBassCueDataItemMetadata : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E0CC5F05-AC36-4F69-83B9-02F5FA696C33}");
    virtual sound::HSYNC GetSync() = 0;
    virtual void SetSync(sound::HSYNC iValue) = 0;
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
};

class IBassCueData : public virtual ICueData {
public:
    KESTROVA_INTERFACE("{E7384873-40D3-4B37-8EA0-FE3877C8BFBA}");
    virtual void SetChannel(sound::HSTREAM iValue) = 0;
    virtual void SetSyncFlags(uint32_t iValue) = 0;
    virtual void SetSyncUser(TCallbackTarget* iValue) = 0;
    // Channel time = item position - offset; a new offset re-places every sync.
    virtual void SetOffset(TTimeValue iValue) = 0;
    // The first item whose sync is iSync, or nil.
    virtual TRef<ICueDataItem> FindItemBySync(sound::HSYNC iSync) = 0;
};

class TBassCueDataItemMetadata : public TUpdateObject, public virtual IBassCueDataItemMetadata {
    KESTROVA_CLASS(TBassCueDataItemMetadata)
public:
    using TUpdateObject::TUpdateObject;

    sound::HSYNC GetSync() override { return LockedGet(m_sync); }
    void SetSync(sound::HSYNC iValue) override { LockedSet(m_sync, iValue, 1); }
    TTimeValue GetPosition() override { return LockedGet(m_position); }
    void SetPosition(TTimeValue iValue) override { LockedSet(m_position, iValue, 1); }

private:
    sound::HSYNC m_sync = 0;
    TTimeValue m_position = -1.0; // never an item's position, so a new item gets its sync
};

class TBassCueData : public TCueData, public virtual IBassCueData {
    KESTROVA_CLASS(TBassCueData)
public:
    using TCueData::TCueData;

    void SetChannel(sound::HSTREAM iValue) override;
    void SetSyncFlags(uint32_t iValue) override;
    void SetSyncUser(TCallbackTarget* iValue) override;
    void SetOffset(TTimeValue iValue) override;
    TRef<ICueDataItem> FindItemBySync(sound::HSYNC iSync) override;

protected:
    TItem CreateItemMetadata(const TItem& item) override;
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index, bool clearing) override;
    void IncUpdateState() override;
    // An item's own change may have moved it.
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    // Re-places the syncs of the items that moved; true when any sync changed.
    bool ReplaceSyncs();
    static bool NeedsSync(const TRef<ICueDataItem>& item, TTimeValue position);

    sound::HSTREAM m_channel = 0;
    uint32_t m_syncFlags = 0;
    TCallbackTarget* m_syncUser = nullptr;
    TTimeValue m_offset = 0;
    TTimeValue m_appliedOffset = 0;
};

} // namespace kestrova
