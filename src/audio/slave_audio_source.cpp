/*
 * Puts a fixed list of sources under one silent clock. Start, fade and seek first update the
 * inherited clock state and then go to the slaves in list order, while pause, stop and volume only
 * need forwarding. When the clock finds the duration or a fade finished, it calls the overrides
 * here, which stop the slaves before the base handles the end. The list is set in the constructor
 * and never changes afterwards, so it can be walked without guarding against changes to the list
 * itself.
 */
#include "audio/slave_audio_source.h"

#include "core/interface_cast.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TSlaveAudioSource)

TRef<TSlaveAudioSource> TSlaveAudioSource::CreateForSource(const TInstanceRef& iInstance,
                                                           const TRef<IAudioSource>& iSource,
                                                           TTimeValue iDuration,
                                                           const TRef<IPlaylistItem>& iItem) {
    return New<TSlaveAudioSource>(iInstance, std::vector<TRef<IAudioSource>>{iSource}, iDuration,
                                  iItem);
}

TRef<TSlaveAudioSource> TSlaveAudioSource::CreateForSources(
    const TInstanceRef& iInstance, const std::vector<TRef<IInterface>>& iSources,
    TTimeValue iDuration, const TRef<IPlaylistItem>& iItem) {
    std::vector<TRef<IAudioSource>> slaves;
    // An element that is no source raises here, before the new source exists, so no half-filled
    // list is ever used.
    for (const auto& element : iSources) slaves.push_back(SupportsOrRaise<IAudioSource>(element));
    return New<TSlaveAudioSource>(iInstance, std::move(slaves), iDuration, iItem);
}

TSlaveAudioSource::TSlaveAudioSource(const TInstanceRef& iInstance,
                                     std::vector<TRef<IAudioSource>> iSlaves, TTimeValue iDuration,
                                     const TRef<IPlaylistItem>& iItem)
    : TSilenceAudioSource(iInstance, iDuration, iItem), m_slaves(std::move(iSlaves)) {
    // Slaves without level support are left out here, so the level methods need no check of their
    // own.
    for (const auto& slave : m_slaves)
        if (TRef<ILevelInfo> levels = Supports<ILevelInfo>(slave)) m_slaveLevels.push_back(levels);
}

void TSlaveAudioSource::DoStart() {
    TSilenceAudioSource::DoStart();
    for (const auto& slave : m_slaves) slave->Start();
}

// The clock needs no call: passes are made only while Playing() holds, and DoStart computes a new
// origin from the position reached.
void TSlaveAudioSource::DoPause() {
    for (const auto& slave : m_slaves) slave->Pause();
}

void TSlaveAudioSource::DoStop() { StopSlaves(); }

void TSlaveAudioSource::StopSlaves() {
    for (const auto& slave : m_slaves) slave->Stop();
}

void TSlaveAudioSource::DoFadeOut(TTimeValue iDuration) {
    TSilenceAudioSource::DoFadeOut(iDuration);
    for (const auto& slave : m_slaves) slave->FadeOut(iDuration);
}

void TSlaveAudioSource::ApplyVolume(float iValue) {
    for (const auto& slave : m_slaves) slave->SetVolume(iValue);
}

void TSlaveAudioSource::DoSetPosition(TTimeValue iValue) {
    TSilenceAudioSource::DoSetPosition(iValue);
    // A slave that cannot be cued, such as a live input, plays on where it is. Only the clock
    // moves for it, which still changes when it will be stopped.
    for (const auto& slave : m_slaves)
        if (slave->IsCueable()) slave->SetPosition(iValue);
}

std::string TSlaveAudioSource::DoGetDynamicTitle() {
    if (m_slaves.empty()) return TSilenceAudioSource::DoGetDynamicTitle();
    return m_slaves.front()->GetDynamicTitle();
}

// Reached from ClockPass on the clock thread, with this source's update bracket held.
void TSlaveAudioSource::EndOfFile() {
    StopSlaves();
    TSilenceAudioSource::EndOfFile();
}

void TSlaveAudioSource::EndOfFade() {
    StopSlaves();
    TSilenceAudioSource::EndOfFade();
}

TAudioSourceCapabilities TSlaveAudioSource::GetCapabilities() {
    TReadBracket lock(this);
    TAudioSourceCapabilities result{ascCueable};
    // Only the first slave counts, because DoGetDynamicTitle takes the title from that one. Cueing
    // is offered whatever the slaves can do, as the clock itself can always be moved.
    if (!m_slaves.empty() && m_slaves.front()->GetCapabilities().Contains(ascDynamicTitle))
        result.Include(ascDynamicTitle);
    return result;
}

void TSlaveAudioSource::SetOptions(TAudioSourceOptions iValue) {
    TUpdateBracket bracket(this);
    TSilenceAudioSource::SetOptions(iValue);
    for (const auto& slave : m_slaves) slave->SetOptions(iValue);
}

bool TSlaveAudioSource::CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                        const TRef<IPlaybackDeviceList>& iRegionDevices) {
    TReadBracket lock(this);
    for (const auto& slave : m_slaves)
        if (!slave->CanChangeDevice(iDevice, iRegionDevices)) return false;
    return true;
}

void TSlaveAudioSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                     const TRef<IPlaybackDeviceList>& iRegionDevices) {
    TReadBracket lock(this);
    for (const auto& slave : m_slaves) slave->ChangeDevice(iDevice, iRegionDevices);
}

int32_t TSlaveAudioSource::GetLevelChannelCount() {
    int32_t count = 0;
    // Two stereo slaves and one without levels give 4.
    for (const auto& levels : m_slaveLevels) count += levels->GetLevelChannelCount();
    return count;
}

bool TSlaveAudioSource::GetLevels(TLevelArray& oLevels) {
    oLevels.clear();
    TLevelArray slaveLevels;
    // Channels follow in slave order. A slave that returns false adds no entries, so those of
    // later slaves move forward.
    for (const auto& levels : m_slaveLevels)
        if (levels->GetLevels(slaveLevels))
            oLevels.insert(oLevels.end(), slaveLevels.begin(), slaveLevels.end());
    return true;
}

} // namespace kestrova
