#pragma once
// TBaseBassSharedStreamSource: a source whose channel is one client of a shared stream (network
// streams, live inputs). The channel runs from construction on and is heard only while the
// source plays; it never rewinds or stops. The source ends like a finished file once the shared
// stream reports its connection lost for longer than the time-out.

#include "audio/base_bass_source.h"
#include "audio/bass_shared_stream.h"
#include "core/clock.h"

namespace kestrova {

class TBaseBassSharedStreamSource : public TBaseBassSource {
    KESTROVA_CLASS(TBaseBassSharedStreamSource)
public:
    TAudioSourceCapabilities GetCapabilities() override;
    void BeforeDestruction() override;

protected:
    // iPrebuffer in ms, iTimeout in s (0: never ends on a lost connection), iDelay in s.
    TBaseBassSharedStreamSource(const TInstanceRef& iInstance, uint32_t iPrebuffer,
                                int32_t iTimeout, TTimeValue iDelay,
                                const TRef<IBassSharedStream>& iSharedStream,
                                const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    // Runs in the thread that builds the source: waits a second, then for the prebuffer, on
    // the clock every component takes its time from.
    void SetupChannel() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoStart() override;
    void DoPause() override;
    void DoStop() override;
    void ApplyVolume(float iValue) override;
    std::string DoGetDynamicTitle() override;

    const TRef<IBassSharedStream>& SharedStream() const { return m_sharedStream; }

private:
    static constexpr int kSettleMs = 1000;

    void WaitForPrebuffer(TClockSleeper& sleeper);
    // Plays the client. One its output refuses is never heard and never ends: that fails the
    // build. A decoding client is not played but pulled by its mixer.
    void PlayClient(bool iRestart);
    void ApplyDelay();

    TRef<IBassSharedStream> m_sharedStream;
    TTimeValue m_delay;
    int32_t m_timeout;
    uint32_t m_prebuffer;
    bool m_connectionLost = false;
    bool m_observing = false;
};

} // namespace kestrova
