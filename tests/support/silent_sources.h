#pragma once
// Silence for the fake playback device: with BuildSilenceOn, the device answers file builds with
// a silence source of the item's duration, stream and record-device builds with silence that
// never ends, and multi builds with a silence source of the mix's duration that is a multi
// source. The sources run on the process clock, so a manual clock drives them.
//
// A silence source posts "TESTSOURCE_VOLUME" (the new volume) to its observers when its volume
// changes, so that a test sees the change in line with the messages others post.

#include "audio/infinite_silence_audio_source.h"
#include "audio/silence_audio_source.h"
#include "support/fake_playback_device.h"

#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

class TTestSilenceSource : public TSilenceAudioSource {
    KESTROVA_CLASS(TTestSilenceSource)
public:
    // iStartError: when not empty, Start raises Exception with it and the source stays stopped.
    static TRef<TTestSilenceSource> Create(const TInstanceRef& iInstance, TTimeValue iDuration,
                                           const TRef<IPlaylistItem>& iItem,
                                           bool iRefuseDeviceChange, std::string iStartError = {});

    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                         const TRef<IPlaybackDeviceList>& iRegionDevices) override {
        return !m_refuseDeviceChange;
    }
    // Records where the source was moved.
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                      const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    TRef<IPlaybackDevice> MovedTo();
    // The cue items the source reports as it plays.
    std::vector<TRef<ICueDataItem>> CueItems();
    // Every fade length the source was asked for.
    std::vector<TTimeValue> Fades();
    // A title as a stream reports one while it plays; with one set the source offers it.
    void SetDynamicTitle(std::string value);
    TAudioSourceCapabilities GetCapabilities() override;

protected:
    void DoStart() override;
    void DoFadeOut(TTimeValue iDuration) override;
    void ApplyVolume(float iValue) override;
    std::string DoGetDynamicTitle() override;

    TTestSilenceSource(const TInstanceRef& iInstance, TTimeValue iDuration,
                       const TRef<IPlaylistItem>& iItem, bool iRefuseDeviceChange, std::string iStartError = {})
        : TSilenceAudioSource(iInstance, iDuration, iItem),
          m_refuseDeviceChange(iRefuseDeviceChange), m_startError(std::move(iStartError)) {}
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);

private:
    const bool m_refuseDeviceChange;
    const std::string m_startError;
    TRef<IPlaybackDevice> m_movedTo;
    std::vector<TTimeValue> m_fades;
    std::mutex m_titleLock;
    std::string m_dynamicTitle;
};

// A mix of silence: every entry starts at its offset, the earliest cue-in is 0.
class TTestMultiSilenceSource : public TTestSilenceSource, public virtual IMultiAudioSource {
    KESTROVA_CLASS(TTestMultiSilenceSource)
public:
    static TRef<TTestMultiSilenceSource> Create(const TInstanceRef& iInstance,
                                                const TRef<IPlaylistItem>& iItem,
                                                const TRef<IMultiPlaylist>& iItems,
                                                bool iRefuseDeviceChange);

    TTimeValue GetMinCueIn() override { return 0; }
    TTimeValue FindPreviousOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue FindNextOffset(TTimeValue iFrom, TTimeValue iBefore) override;
    TTimeValue GetItemOffset(int32_t iIndex) override;
    void SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) override;

protected:
    TTestMultiSilenceSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                            const TRef<IMultiPlaylist>& iItems, bool iRefuseDeviceChange)
        : TTestSilenceSource(iInstance, iItems->GetDuration(), iItem, iRefuseDeviceChange),
          m_items(iItems) {}
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);

private:
    TRef<IMultiPlaylist> m_items;
};

// Endless silence that counts the cue data it is handed.
class TTestInfiniteSilenceSource : public TInfiniteSilenceAudioSource {
    KESTROVA_CLASS(TTestInfiniteSilenceSource)
public:
    static TRef<TTestInfiniteSilenceSource> Create(const TInstanceRef& iInstance,
                                                   const TRef<IPlaylistItem>& iItem);

    void SetCueData(const TRef<ICueData>& iValue) override;
    int32_t CueDataCount();

protected:
    using TInfiniteSilenceAudioSource::TInfiniteSilenceAudioSource;
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);

private:
    int32_t m_cueDataCount = 0;
};

// Makes device answer its builds with silence made for iInstance.
void BuildSilenceOn(TFakePlaybackDevice& device, const TInstanceRef& iInstance);

} // namespace kestrova::test
