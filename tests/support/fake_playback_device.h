#pragma once
// A playback device double that records every source it is asked to build and answers each
// with a TFakeAudioSource (or with what the test's OnBuild returns), and the source double.

#include "core/clock.h"
#include "core/contracts/audio_device.h"
#include "core/contracts/audio_source.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/stream.h"
#include "core/ref_counted.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

// A source that plays nothing and answers what a test set; every change it is asked for is a
// no-op except the region. Not an instance object, so a device double can make it on its own.
class TFakeAudioSource : public TRefCounted, public IAudioSource {
public:
    explicit TFakeAudioSource(TTimeValue duration = 0, std::string label = {})
        : Duration(duration), Label(std::move(label)) {}

    // IObservable, IUpdateObject
    void AddObserver(TMessageHandle) override {}
    void RemoveObserver(TMessageHandle) override {}
    TObjectID GetObjectID() override { return 0; }
    void BeginRead() override {}
    void EndRead() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    void SetSharedLock(const TRef<IMutex>&) override {}
    int32_t GetUpdateState() override { return 0; }
    TMessageHandle GetMessageHandle() override { return 0; }
    TRef<IStrings> GetTempData() override { return nullptr; }
    std::string GetObjectClassID() override { return "TFakeAudioSource"; }
    std::string GetObjectClassDescription() override { return "TFakeAudioSource"; }

    // IAudioSource
    TRef<IPlaylistItem> GetItem() override { return nullptr; }
    TRegion GetRegion() override { return Region; }
    void SetRegion(TRegion iValue) override { Region = iValue; }
    TAudioSourceCapabilities GetCapabilities() override {
        return Cueable ? TAudioSourceCapabilities{ascCueable} : TAudioSourceCapabilities{};
    }
    TAudioSourceOptions GetOptions() override { return {}; }
    void SetOptions(TAudioSourceOptions) override {}
    float GetAmplification() override { return 0; }
    void SetAmplification(float) override {}
    float GetVolume() override { return 0; }
    void SetVolume(float) override {}
    bool GetIsPlaying() override { return false; }
    void Start() override {}
    void Pause() override {}
    void Stop() override {}
    void FadeOut(TTimeValue) override {}
    void Reset(bool) override {}
    bool CanChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) override {
        return false;
    }
    void ChangeDevice(const TRef<IPlaybackDevice>&, const TRef<IPlaybackDeviceList>&) override {}
    void SetCueData(const TRef<ICueData>&) override {}
    TTimeValue GetDuration() override { return Duration; }
    TTimeValue GetPosition() override { return Position; }
    void SetPosition(TTimeValue) override {}
    float GetPitch() override { return 0; }
    void SetPitch(float) override {}
    float GetTempo() override { return 0; }
    void SetTempo(float) override {}
    void SetVolumeEnvelope(const TRef<IEnvelope>&) override {}
    std::string GetDynamicTitle() override { return {}; }
    bool IsCueable() override { return Cueable; }
    void CueModeOn(TTimeValue) override {}
    void CueModeOff() override {}

    TTimeValue Duration;
    std::string Label; // who built it: "<device ID>:<operation>"
    TRegion Region = 0;
    bool Cueable = true;
    TTimeValue Position = 0;
};

// One request to the device, with what was passed.
struct TDeviceCall {
    // "File", "NetworkFile", "VirtualFile", "NetworkStream", "RecordDevice", "Multi",
    // "MultiRegion"
    std::string Operation;
    TRef<IPlaylistItem> Item;
    std::string Filename;
    TRef<IStream> File;
    std::string URL;
    TTimeValue Delay = 0;
    int32_t Timeout = 0;
    TRef<IRecordDevice> RecordDevice;
    TRef<IMultiPlaylist> Items;
    TByteSet Regions;
    bool Failsafe = false;
};

class TFakePlaybackDevice : public TRefCounted, public IPlaybackDevice {
public:
    explicit TFakePlaybackDevice(std::string id, TPlaybackDeviceCapabilities capabilities = {},
                                 std::string displayName = {})
        : m_id(std::move(id)),
          m_displayName(displayName.empty() ? "Device " + m_id : std::move(displayName)),
          m_capabilities(capabilities) {}

    std::string GetID() override { return m_id; }
    std::string GetDisplayName() override { return m_displayName; }
    TRef<IInterface> GetLocker() override { return TRef<IInterface>(this); }
    TPlaybackDeviceCapabilities GetCapabilities() override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_capabilities;
    }
    void SetCapabilities(TPlaybackDeviceCapabilities value) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_capabilities = value;
    }
    TRef<IAudioSource> BuildFileSource(TItemRef iItem, const std::string& iFilename) override {
        TDeviceCall call = Call("File", iItem);
        call.Filename = iFilename;
        return Record(call);
    }
    TRef<IAudioSource> BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) override {
        TDeviceCall call = Call("NetworkFile", iItem);
        call.URL = iURL;
        return Record(call);
    }
    TRef<IAudioSource> BuildVirtualFileSource(TItemRef iItem, const TRef<IStream>& iFile) override {
        TDeviceCall call = Call("VirtualFile", iItem);
        call.File = iFile;
        return Record(call);
    }
    TRef<IAudioSource> BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL,
                                                TTimeValue iDelay, int32_t iTimeout) override {
        TDeviceCall call = Call("NetworkStream", iItem);
        call.URL = iURL;
        call.Delay = iDelay;
        call.Timeout = iTimeout;
        return Record(call);
    }
    TRef<IAudioSource> BuildRecordDeviceSource(TItemRef iItem, const TRef<IRecordDevice>& iDevice,
                                               TTimeValue iDelay) override {
        TDeviceCall call = Call("RecordDevice", iItem);
        call.RecordDevice = iDevice;
        call.Delay = iDelay;
        return Record(call);
    }
    TRef<IAudioSource> BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                        const TByteSet& iRegions, bool iFailsafe) override {
        TDeviceCall call = Call("Multi", iItem);
        call.Items = iItems;
        call.Regions = iRegions;
        call.Failsafe = iFailsafe;
        return Record(call);
    }
    TRef<IAudioSource> BuildMultiRegionSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                              bool iFailsafe) override {
        TDeviceCall call = Call("MultiRegion", iItem);
        call.Items = iItems;
        call.Failsafe = iFailsafe;
        return Record(call);
    }

    // What was asked so far; read once the builds are over.
    std::vector<TDeviceCall> Calls;
    // The number of calls, while builds may still run.
    size_t CallCount() {
        std::lock_guard<std::mutex> lock(m_lock);
        return Calls.size();
    }
    // The answer to every request; by default a source of SourceDuration labelled with the call.
    // BuildSilenceOn (support/silent_sources.h) makes it build silence.
    std::function<TRef<IAudioSource>(const TDeviceCall&)> OnBuild;
    TTimeValue SourceDuration = 0;
    // Builds for an item of one of these titles raise EMessage with the text given.
    std::map<std::string, std::string> FailingTitles;
    // Silence sources built for an item of one of these titles (BuildSilenceOn) raise Exception
    // with the text given when they are started, as a source whose output refuses it.
    std::map<std::string, std::string> FailingStartTitles;
    // Milliseconds a build takes on the process clock (a manual clock lets the test see it load).
    int BuildMilliseconds = 0;
    // Silence sources built from now on refuse CanChangeDevice.
    bool SourcesRefuseDeviceChange = false;

private:
    static TDeviceCall Call(const char* operation, TItemRef item) {
        TDeviceCall call;
        call.Operation = operation;
        call.Item = item;
        return call;
    }
    TRef<IAudioSource> Record(const TDeviceCall& call) {
        // Known to the clock before the call is seen, so that a test that saw the call can
        // wait for the build to sleep.
        TClockSleeper sleeper("FakeDeviceBuild");
        if (BuildMilliseconds > 0) sleeper.Attach();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Calls.push_back(call);
        }
        if (call.Item)
            if (auto failing = FailingTitles.find(call.Item->GetTitle());
                failing != FailingTitles.end())
                throw EMessage(failing->second);
        if (BuildMilliseconds > 0) sleeper.Sleep(BuildMilliseconds);
        if (OnBuild)
            return OnBuild(call);
        return TRef<IAudioSource>(
            MakeRef<TFakeAudioSource>(SourceDuration, m_id + ":" + call.Operation).get());
    }

    std::string m_id;
    std::string m_displayName;
    std::mutex m_lock;
    TPlaybackDeviceCapabilities m_capabilities;
};

} // namespace kestrova::test
