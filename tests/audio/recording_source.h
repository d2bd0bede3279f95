#pragma once
// A source on the source base that records which of its virtuals ran, and lets a test report
// the end of the audio, the end of a fade and cue items as a real source's clock would.

#include "audio/audio_source.h"
#include "audio_test_support.h"
#include "core/contracts/level_info.h"
#include "core/contracts/playlist_item.h"
#include "core/format.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::test {

// Calls of sources and items in the order they happened.
using TCallLog = std::shared_ptr<std::vector<std::string>>;

class TRecordingSource : public TBaseAudioSource {
    KESTROVA_CLASS(TRecordingSource)
public:
    template <class T = TRecordingSource>
    static TRef<T> Create(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                          TCallLog calls) {
        auto source = New<T>(iInstance, iItem);
        source->SetCallLog(std::move(calls));
        return source;
    }
    void SetCallLog(TCallLog calls) { m_calls = std::move(calls); }

    // Inside the caller's bracket, as a descendant's clock calls them.
    void ReportEndOfFile() { EndOfFile(); }
    void ReportEndOfFade() { EndOfFade(); }
    void ReportCueItem(const TRef<ICueDataItem>& iItem) { CueDataItemReached(iItem); }
    TRef<ICueData> OwnCueData() { return CueData(); }

    TAudioSourceCapabilities GetCapabilities() override { return capabilities; }
    bool CanChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) override {
        Record("CanChangeDevice");
        return canChangeDevice;
    }

    // What the source answers and how its calls are named in the log ("1:DoStart").
    std::string prefix;
    bool failStart = false;
    bool canChangeDevice = true;
    TAudioSourceCapabilities capabilities;
    std::string dynamicTitle;

protected:
    using TBaseAudioSource::TBaseAudioSource;
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);

    void DoStart() override {
        Record("DoStart");
        if (failStart) throw std::runtime_error("no sound today");
    }
    void DoPause() override { Record("DoPause"); }
    void DoStop() override { Record("DoStop"); }
    void DoFadeOut(TTimeValue d) override { Record(Format("DoFadeOut(%g)", d)); }
    void ApplyVolume(float v) override { Record(Format("ApplyVolume(%g)", v)); }
    void ApplyAmplification(float v) override { Record(Format("ApplyAmplification(%g)", v)); }
    void ApplyTempo(float v) override { Record(Format("ApplyTempo(%g)", v)); }
    void ApplyPitch(float v) override { Record(Format("ApplyPitch(%g)", v)); }
    void DoSetPosition(TTimeValue v) override { Record(Format("DoSetPosition(%g)", v)); }
    std::string DoGetDynamicTitle() override {
        return capabilities.Contains(ascDynamicTitle) ? dynamicTitle
                                                      : TBaseAudioSource::DoGetDynamicTitle();
    }

private:
    void Record(const std::string& call) {
        if (m_calls) m_calls->push_back(prefix + call);
    }
    TCallLog m_calls;
};
inline KESTROVA_CLASS_IMPL(TRecordingSource)

// A source that overrides nothing, so that it shows what the base answers.
class TPlainSource : public TBaseAudioSource {
    KESTROVA_CLASS(TPlainSource)
protected:
    using TBaseAudioSource::TBaseAudioSource;
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);
};
inline KESTROVA_CLASS_IMPL(TPlainSource)

// A recording source with levels: channels of the given value, or no answer.
class TLevelSource : public TRecordingSource, public virtual ILevelInfo {
    KESTROVA_CLASS(TLevelSource)
public:
    int32_t GetLevelChannelCount() override { return static_cast<int32_t>(levels.size()); }
    bool GetLevels(TLevelArray& oLevels) override {
        oLevels = levels;
        return answers;
    }
    TLevelArray levels;
    bool answers = true;

protected:
    using TRecordingSource::TRecordingSource;
    template <class U, class... A> friend TRef<U> kestrova::New(A&&...);
};
inline KESTROVA_CLASS_IMPL(TLevelSource)

// A cueable item that wants to know which source plays it.
class TNotifiedItem : public TAudioTestItem, public virtual INotifyItemStarted {
    KESTROVA_CLASS(TNotifiedItem)
public:
    using TAudioTestItem::TAudioTestItem;
    void ItemStarted(const TRef<IAudioSource>& iSource) override {
        if (calls) calls->push_back(iSource ? "ItemStarted(source)" : "ItemStarted(none)");
    }
    TCallLog calls;
};
inline KESTROVA_CLASS_IMPL(TNotifiedItem)

} // namespace kestrova::test
