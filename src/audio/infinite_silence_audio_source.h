#pragma once
// TInfiniteSilenceAudioSource: silence without end for the infinite silence item. It ends only
// when stopped or when a fade-out's time has passed; the fade's end is a delayed message to its
// own queue, and only the message of the latest fade of the current playing counts.

#include "audio/audio_source.h"

#include <random>

namespace kestrova {

class TInfiniteSilenceAudioSource : public TBaseAudioSource {
    KESTROVA_CLASS(TInfiniteSilenceAudioSource)
public:
    static TRef<TInfiniteSilenceAudioSource> Create(const TInstanceRef& iInstance,
                                                    const TRef<IPlaylistItem>& iItem);

protected:
    TInfiniteSilenceAudioSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    void HandleMessage(const TMessageRef& iMessage) override;
    // A fade of an earlier playing is forgotten, so that its message cannot end this one.
    void DoStart() override;
    void DoFadeOut(TTimeValue iDuration) override;

private:
    static constexpr int32_t kNoFade = -1; // no message carries it

    int32_t m_fadeToken = kNoFade;
    std::mt19937 m_random;
};

} // namespace kestrova
