/*
 * Provides silent audio sources that record what is done to them, and makes a fake device build
 * them. BuildSilenceOn installs the callback that picks the kind of source for each device call.
 * Tests then read the recorded device, fades, cue items and counts through getters that take the
 * source's read lock. The dynamic title has a lock of its own.
 */
#include "support/silent_sources.h"

#include "core/contracts/cue_data.h"
#include "core/exceptions.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TTestSilenceSource)
KESTROVA_CLASS_IMPL(TTestMultiSilenceSource)
KESTROVA_CLASS_IMPL(TTestInfiniteSilenceSource)

TRef<TTestSilenceSource> TTestSilenceSource::Create(const TInstanceRef& iInstance,
                                                    TTimeValue iDuration,
                                                    const TRef<IPlaylistItem>& iItem,
                                                    bool iRefuseDeviceChange, std::string iStartError) {
    return New<TTestSilenceSource>(iInstance, iDuration, iItem, iRefuseDeviceChange, std::move(iStartError));
}

void TTestSilenceSource::SetDynamicTitle(std::string value) {
    std::lock_guard guard(m_titleLock);
    m_dynamicTitle = std::move(value);
}

TAudioSourceCapabilities TTestSilenceSource::GetCapabilities() {
    std::lock_guard guard(m_titleLock);
    TAudioSourceCapabilities capabilities = TSilenceAudioSource::GetCapabilities();
    // The capability follows the title: setting an empty title takes it away again.
    if (!m_dynamicTitle.empty())
        capabilities.Include(ascDynamicTitle);
    return capabilities;
}

std::string TTestSilenceSource::DoGetDynamicTitle() {
    std::lock_guard guard(m_titleLock);
    return m_dynamicTitle;
}

void TTestSilenceSource::DoStart() {
    // Thrown before the base class starts, so a source with a start error never begins to play.
    if (!m_startError.empty()) throw Exception(m_startError);
    TSilenceAudioSource::DoStart();
}

void TTestSilenceSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                      const TRef<IPlaybackDeviceList>&) {
    TUpdateBracket bracket(this);
    // Only notes the target for MovedTo; the playlist's device list is not used and no audio is
    // moved.
    m_movedTo = iDevice;
}

TRef<IPlaybackDevice> TTestSilenceSource::MovedTo() {
    TReadBracket lock(this);
    return m_movedTo;
}

std::vector<TRef<ICueDataItem>> TTestSilenceSource::CueItems() {
    TReadBracket lock(this);
    std::vector<TRef<ICueDataItem>> items;
    for (int32_t i = 0; i < CueData()->GetCount(); ++i) items.push_back(CueData()->GetItem(i));
    return items;
}

std::vector<TTimeValue> TTestSilenceSource::Fades() {
    TReadBracket lock(this);
    return m_fades;
}

void TTestSilenceSource::DoFadeOut(TTimeValue iDuration) {
    m_fades.push_back(iDuration);
    TSilenceAudioSource::DoFadeOut(iDuration);
}

void TTestSilenceSource::ApplyVolume(float iValue) {
    // Turns each volume into a message, so a test can check the values and their order in the
    // recorded notifications.
    NotifyEx("TESTSOURCE_VOLUME", {TVariant(static_cast<double>(iValue))});
}

TRef<TTestInfiniteSilenceSource> TTestInfiniteSilenceSource::Create(
    const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem) {
    return New<TTestInfiniteSilenceSource>(iInstance, iItem);
}

void TTestInfiniteSilenceSource::SetCueData(const TRef<ICueData>& iValue) {
    TUpdateBracket bracket(this);
    // Counts every call, also one that sets the same cue data again.
    ++m_cueDataCount;
    TInfiniteSilenceAudioSource::SetCueData(iValue);
}

int32_t TTestInfiniteSilenceSource::CueDataCount() {
    TReadBracket lock(this);
    return m_cueDataCount;
}

TRef<TTestMultiSilenceSource> TTestMultiSilenceSource::Create(const TInstanceRef& iInstance,
                                                              const TRef<IPlaylistItem>& iItem,
                                                              const TRef<IMultiPlaylist>& iItems,
                                                              bool iRefuseDeviceChange) {
    return New<TTestMultiSilenceSource>(iInstance, iItem, iItems, iRefuseDeviceChange);
}

TTimeValue TTestMultiSilenceSource::GetItemOffset(int32_t iIndex) {
    return m_items->GetMetadata(iIndex)->GetOffset();
}

// Finds the largest offset strictly between iBefore and iFrom, in whatever order the items are,
// and returns iBefore if there is none. With offsets 0, 60 and 120 and iBefore 0, iFrom 120 gives
// 60 and iFrom 60 gives 0.
TTimeValue TTestMultiSilenceSource::FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) {
    TTimeValue found = iBefore;
    for (int32_t i = 0; i < m_items->GetCount(); ++i) {
        TTimeValue offset = GetItemOffset(i);
        if (offset < iFrom && offset > found) found = offset;
    }
    return found;
}

// The mirror image: the smallest offset after iFrom and below iBefore, which here is the upper
// limit and the fallback. With offsets 0, 60 and 120 and iBefore 180, iFrom 60 gives 120 and iFrom
// 120 gives 180.
TTimeValue TTestMultiSilenceSource::FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) {
    TTimeValue found = iBefore;
    for (int32_t i = 0; i < m_items->GetCount(); ++i) {
        TTimeValue offset = GetItemOffset(i);
        if (offset > iFrom && offset < found) found = offset;
    }
    return found;
}

void TTestMultiSilenceSource::SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) {
    TUpdateBracket bracket(this);
    // Replaces the whole list, so later offset searches see the new items.
    m_items = iPlaylist;
}

void BuildSilenceOn(TFakePlaybackDevice& device, const TInstanceRef& iInstance) {
    // The callback is stored in the device itself, so a plain pointer back to it is enough. The
    // instance has to outlive every build.
    TFakePlaybackDevice* owner = &device;
    // Not a reference: the instance's device list holds the device, which must not hold it back.
    IInstanceData* instancePointer = iInstance.get();
    device.OnBuild = [owner, instancePointer](const TDeviceCall& call) -> TRef<IAudioSource> {
        TInstanceRef instance(instancePointer);
        // Read at each build, not when the callback is installed, so a test can change the
        // device's settings between builds. Sources already built keep theirs.
        const bool refuse = owner->SourcesRefuseDeviceChange;
        const std::string& operation = call.Operation;
        if (operation == "NetworkStream" || operation == "RecordDevice")
            return TRef<IAudioSource>(TTestInfiniteSilenceSource::Create(instance, call.Item).get());
        if (operation == "Multi" || operation == "MultiRegion")
            return TRef<IAudioSource>(
                TTestMultiSilenceSource::Create(instance, call.Item, call.Items, refuse).get());
        // A call without an item gives a source of length 0 with no start error.
        TTimeValue duration = call.Item ? call.Item->GetDuration() : 0.0;
        std::string startError;
        // The title is looked up while building, but the error surfaces only in DoStart: the build
        // itself succeeds. Infinite and multi sources have returned above, so these titles do not
        // affect them.
        if (call.Item)
            if (auto failing = owner->FailingStartTitles.find(call.Item->GetTitle());
                failing != owner->FailingStartTitles.end())
                startError = failing->second;
        return TRef<IAudioSource>(
            TTestSilenceSource::Create(instance, duration, call.Item, refuse, startError).get());
    };
}

} // namespace kestrova::test
