#pragma once
// TBaseBassCueableSource: a sound-layer source on a finite stream that can seek (files, network
// files, virtual files): its duration and position, the end-of-stream sync, the item's volume
// envelope and cue mode, a short loop for finding a cue point by ear.

#include "audio/base_bass_source.h"
#include "core/contracts/stream.h"

namespace kestrova {

// The length of the cue-mode loop.
inline constexpr TTimeValue kCueModeLoopSeconds = 0.1;

class TBaseBassCueableSource : public TBaseBassSource {
    KESTROVA_CLASS(TBaseBassCueableSource)
public:
    TAudioSourceCapabilities GetCapabilities() override { return {ascCueable, ascCueMode}; }
    void CueModeOn(TTimeValue iPosition) override;
    void CueModeOff() override;

protected:
    // Reads "bass" [General] "VolumeEnvelope" (on unless switched off).
    TBaseBassCueableSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    void SetupChannel() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    // Restarts the decoding of a paused channel at the same byte, so that nothing rendered
    // with the old parameters is still waiting to be heard.
    void ChannelParametersChanged() override;
    TTimeValue DoGetDuration() override;
    TTimeValue DoGetPosition() override;
    void DoSetPosition(TTimeValue iValue) override;
    void DoSetVolumeEnvelope(const TRef<IEnvelope>& iValue) override;

    bool InCueMode() const { return m_cueMode; }
    // Keeps the stream alive for a channel that reads through it.
    void SetFileStream(const TRef<IStream>& iValue) { m_fileStream = iValue; }

private:
    // Runs inside the render path: jumps back to the cue point.
    static void CueModeLoopProc(sound::HSYNC handle, sound::HSTREAM channel, uint32_t data,
                                void* user);

    bool m_cueMode = false;
    sound::QWORD m_cueModeBytes = 0;
    sound::HSYNC m_cueModeSync = 0;
    TRef<IStream> m_fileStream;
    bool m_envelopeEnabled = true;
    sound::HFX m_envelopeFX = 0;
};

} // namespace kestrova
