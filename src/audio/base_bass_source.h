#pragma once
// TBaseBassSource: a source that plays one channel of the sound layer. It carries the volume on
// the channel and the amplification in an effect of its own (so a fade leaves it alone), fades
// by sliding the channel volume, reads levels, and turns what happens on the channel into its
// notifications: every sync it places posts a message to the source's own queue, which the
// dispatcher hands back to the source inside its update bracket. Descendants create the channel
// and then call SetupChannel.

#include "audio/audio_source.h"
#include "audio/bass_callback_target.h"
#include "core/contracts/level_info.h"
#include "sound/bass_manager.h"
#include "sound/sound.h"

namespace kestrova {

class TBaseBassSource : public TBaseAudioSource, public virtual ILevelInfo {
    KESTROVA_CLASS(TBaseBassSource)
public:
    // ILevelInfo: left and right of the channel, scaled by the source's volume.
    int32_t GetLevelChannelCount() override { return 2; }
    bool GetLevels(TLevelArray& oLevels) override;

    // Closes the source, removes its cue syncs and frees the channel: a source dropped while
    // playing stops at once and posts nothing more.
    void BeforeDestruction() override;

protected:
    // Raises "BassManager module not found" without the audio module.
    TBaseBassSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    // Called by descendants right after they created the channel (0 when that failed, which
    // raises the layer's error). They create it in AfterConstruction, once the source has its
    // queue and cue data.
    virtual void SetupChannel();
    // After effect parameters changed; nothing here.
    virtual void ChannelParametersChanged() {}
    // ORed into the type of the cue syncs: SYNC_MIXTIME for channels read by a mixer.
    virtual uint32_t GetSyncFlags() { return 0; }

    TRef<ICueData> CreateCueData() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void DoFadeOut(TTimeValue iDuration) override;
    void ApplyVolume(float iValue) override;
    void ApplyAmplification(float iValue) override;

    // For descendants, under the source's lock.
    sound::HSTREAM Channel() const { return m_channel; }
    void SetChannel(sound::HSTREAM iValue) { m_channel = iValue; }
    const sound::TChannelInfo& ChannelInfo() const { return m_channelInfo; }
    TCallbackTarget& CallbackTarget() { return m_callbackTarget; }
    void SetIsMixerChannel(bool iValue) { m_isMixerChannel = iValue; }
    void SetDeviceLocker(const TRef<IInterface>& iValue) { m_deviceLocker = iValue; }
    // Puts iValue in the old locker's place and hands the old one back.
    TRef<IInterface> SwapDeviceLocker(const TRef<IInterface>& iValue) {
        TRef<IInterface> old = m_deviceLocker;
        m_deviceLocker = iValue;
        return old;
    }
    // Removes the end-of-fade sync of a fade that was cut short, so it cannot fire for a later one.
    void RemoveFadeSync();
    sound::HSYNC m_endSync = 0;

private:
    TRef<IInterface> m_deviceLocker;
    sound::HSTREAM m_channel = 0;
    sound::TChannelInfo m_channelInfo;
    TRef<IBassManager> m_bassManager;
    bool m_isMixerChannel = false;
    sound::HSYNC m_fadeSync = 0;
    TCallbackTarget m_callbackTarget;
    sound::HFX m_volumeFX = 0;
};

} // namespace kestrova
