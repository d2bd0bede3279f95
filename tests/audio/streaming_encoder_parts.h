#pragma once
// What an instance needs around a streaming encoder in the tests: a BASS manager whose silent
// device takes the mix, the client list holding it, the playback and record device lists, the
// remote controller, and the device configuration with the encoder's three channels. Fixtures
// derive from it beside their own base and install the parts on their instance.

#include "audio/bass_no_audio_devices.h"
#include "audio/streaming/bass_streaming_encoder.h"
#include "audio/streaming/bass_streaming_module_intf.h"
#include "core/module.h"
#include "core/module_list.h"
#include "core/audio_device_config.h"
#include "core/audio_device_list.h"
#include "core/client_list.h"
#include "core/remote_controller.h"
#include "core/strings_adapter.h"
#include "support/test_instance.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace kestrova::test {

class TStreamingTestManager final : public TRefCounted, public IBassManager {
public:
    TBassOptions GetOptions() override { return {}; }
    void AcquireRecordDevice(int32_t) override {}
    void ReleaseRecordDevice(int32_t) override {}
    TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() override { return noAudio; }
    TRef<IBassMixPlaybackDevice> noAudio;
};

// The streaming module as the encoder's REST plug-in finds it: it hands out the test's encoder.
class TTestStreamingModule : public TBaseModule, public virtual IBassStreamingModule {
    KESTROVA_CLASS(TTestStreamingModule)
public:
    using TBaseModule::TBaseModule;
    TRef<IBassStreamingEncoder> GetEncoder() override { return encoder; }
    void Initialize() override {}
    void Finalize() override {}
    TRef<IBassStreamingEncoder> encoder;
};
inline KESTROVA_CLASS_IMPL(TTestStreamingModule)

// The children of this process (the encoder programs it started).
inline std::set<pid_t> StreamingTestChildren() {
    std::set<pid_t> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid;
        while (children >> pid) pids.insert(pid);
    }
    return pids;
}

class TStreamingEncoderParts {
protected:
    // The instance's log lines of a category that begin with the text.
    static std::vector<std::string> LoggedLines(TTestInstance& iInstance, const std::string& iPrefix,
                                                TLogCategory iCategory) {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& e : iInstance.Logger().Entries())
            if (e.category == iCategory && e.message.rfind(iPrefix, 0) == 0) lines.push_back(e.message);
        return lines;
    }

    void InstallEncoderParts(TTestInstance& iInstance) {
        const TInstanceRef inst(&iInstance);
        manager = TRef<TStreamingTestManager>(new TStreamingTestManager());
        clients = TRef<TClientList>(new TClientList());
        clients->AddStrong(TRef<IInterface>(static_cast<IBassManager*>(manager.get())));
        iInstance.SetClients(TRef<IClientList>(clients.get()));
        playbackDevices = New<TPlaybackDeviceList>(inst);
        iInstance.SetPlaybackDevices(TRef<IPlaybackDeviceList>(playbackDevices.get()));
        recordDevices = New<TRecordDeviceList>(inst);
        iInstance.SetRecordDevices(TRef<IRecordDeviceList>(recordDevices.get()));
        remotes = New<TRemoteController>(inst);
        iInstance.SetRemoteController(TRef<IRemoteController>(remotes.get()));
        noAudio = New<TBassNoPlaybackDevice>(inst);
        manager->noAudio = TRef<IBassMixPlaybackDevice>(noAudio.get());
        playbackDevices->Add(TRef<IInterface>(static_cast<IPlaybackDevice*>(noAudio.get())));
    }
    // A module list with the streaming module handing out iEncoder.
    void InstallStreamingModule(TTestInstance& iInstance, const TRef<IBassStreamingEncoder>& iEncoder) {
        // The audio library's registration makes the interface known by its GUID; this program
        // does not run it.
        TInterfaceRegistry::Register<IBassStreamingModule>();
        modules = MakeRef<TModuleList>();
        iInstance.SetModules(TRef<IModuleList>(modules.get()));
        streamingModule = New<TTestStreamingModule>(TInstanceRef(&iInstance));
        streamingModule->encoder = iEncoder;
        modules->Add(TRef<IModule>(streamingModule.get()));
    }
    // After the encoder and everything using the parts went.
    void RemoveEncoderParts(TTestInstance& iInstance) {
        if (modules) {
            iInstance.SetModules(nullptr);
            streamingModule->encoder = nullptr;
            streamingModule = nullptr;
            modules = nullptr;
        }
        if (deviceConfig) iInstance.SetDeviceConfig(nullptr);
        deviceConfig = nullptr;
        if (!playbackDevices) return;
        playbackDevices->Clear();
        recordDevices->Clear();
        manager->noAudio = nullptr;
        noAudio = nullptr;
        iInstance.SetRemoteController(nullptr);
        remotes = nullptr;
        iInstance.SetPlaybackDevices(nullptr);
        iInstance.SetRecordDevices(nullptr);
        playbackDevices = nullptr;
        recordDevices = nullptr;
        iInstance.SetClients(nullptr);
        clients = nullptr;
        manager = nullptr;
    }
    // The device configuration with the encoder's three channels, its output on iDevice.
    void AssignEncoderOutput(TTestInstance& iInstance, const std::string& iDevice) {
        if (!deviceConfig) {
            deviceConfig = New<TAudioDeviceConfig>(TInstanceRef(&iInstance));
            deviceConfig->AddNode(adtPlayback, "Encoder", "Default", "Encoder\\Output", IPlaybackDevice::IID, false);
            deviceConfig->AddNode(adtRecording, "Encoder_Mic", "Default", "Encoder\\Microphone", IRecordDevice::IID,
                                  false);
            deviceConfig->AddNode(adtRecording, "Encoder_Line", "Default", "Encoder\\Line", IRecordDevice::IID, false);
            iInstance.SetDeviceConfig(TRef<IAudioDeviceConfig>(deviceConfig.get()));
        }
        deviceConfig->SetSingleAssignment(adtPlayback, "Encoder", iDevice);
    }

    TRef<TStreamingTestManager> manager;
    TRef<TClientList> clients;
    TRef<TPlaybackDeviceList> playbackDevices;
    TRef<TRecordDeviceList> recordDevices;
    TRef<TRemoteController> remotes;
    TRef<TBassNoPlaybackDevice> noAudio;
    TRef<TAudioDeviceConfig> deviceConfig;
    TRef<TModuleList> modules;
    TRef<TTestStreamingModule> streamingModule;
};

} // namespace kestrova::test
