#pragma once
// TBassAudioModule: brings the sound layer up for the whole program. It checks the layer's call
// level, sets the layer's global settings from "bass", creates one physical device per sound card
// (with its logical devices), the record devices and the silent devices, adds the playable file
// extensions, and registers the engine's classes. It also serves the engine as its manager:
// global options, user counts of the record inputs, the silent playback device.

#include "audio/bass_mix_playback_device.h"
#include "audio/bass_native_physical_playback_device.h"
#include "audio/bass_native_record_device.h"
#include "core/known_classes.h"
#include "core/module.h"
#include "sound/bass_manager.h"

#include <mutex>
#include <span>
#include <vector>

namespace kestrova {

class IBassAudioModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{C288F77F-5697-49BA-8144-E156E999FCC3}");
    virtual TBassOptions GetOptions() = 0;
    // Sources built from now on use the new options.
    virtual void SetOptions(TBassOptions iValue) = 0;
    // The number of sound cards the layer numbers (1 to count).
    virtual int32_t GetPlaybackDeviceCount() = 0;
    // The card of that number; empty for an ignored or failed card. ERangeError outside 0..count.
    virtual TRef<IBassNativePhysicalPlaybackDevice> GetPlaybackDevice(int32_t iIndex) = 0;
    virtual int32_t GetRecordDeviceCount() = 0;
    // 0-based; ERangeError outside the inputs.
    virtual TRef<IBassNativeRecordDevice> GetRecordDevice(int32_t iIndex) = 0;
    // The loaded add-ons (none on this platform).
    virtual TRef<IStrings> GetPlugins() = 0;
};

class TBassAudioModule : public TBaseModule,
                         public virtual IBassAudioModule,
                         public virtual IBassManager,
                         public IClassTable {
    KESTROVA_CLASS(TBassAudioModule)
public:
    using TBaseModule::TBaseModule;

    std::string GetDescription() override;
    // Raises "Invalid BASS version: ..." when the layer's call level is not 2.4; nothing is set
    // up then.
    void Initialize() override;
    void Finalize() override;

    TBassOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TBassOptions iValue) override;
    int32_t GetPlaybackDeviceCount() override { return LockedGetInteger(m_playbackDeviceCount); }
    TRef<IBassNativePhysicalPlaybackDevice> GetPlaybackDevice(int32_t iIndex) override;
    int32_t GetRecordDeviceCount() override;
    TRef<IBassNativeRecordDevice> GetRecordDevice(int32_t iIndex) override;
    TRef<IStrings> GetPlugins() override { return m_plugins; }

    void AcquireRecordDevice(int32_t iDevice) override;
    void ReleaseRecordDevice(int32_t iDevice) override;
    TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() override;

    // The engine's classes in their order of registration.
    static std::span<const TClassRegistration> Registrations();
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }

private:
    void ApplyGeneralSettings();
    void ReadOptions();
    bool GiveLayerNameStores();
    // Makes the cards of the numbers that have none yet (all at start).
    void CreatePhysicalDevices();
    // The sound server answers again (or for the first time): its cards are listed anew.
    void SoundServerBack();
    void AddFileExtensions();
    void CreateRecordDevices();
    void CreateSilentDevices();
    // Under the record lock: false for a negative number, Exception beyond the inputs.
    bool CheckRecordDevice(int32_t iDevice);

    std::mutex m_recordLock;
    std::mutex m_listingLock; // over a listing of the cards, at start or when the server is back
    uint64_t m_serverBackHandler = 0;
    TBassOptions m_options;
    int32_t m_playbackDeviceCount = 0;
    std::vector<TRef<IBassNativePhysicalPlaybackDevice>> m_physicalDevices;
    std::vector<TRef<IBassNativeRecordDevice>> m_recordDevices;
    std::vector<int32_t> m_recordUserCounts;
    TRef<IBassMixPlaybackDevice> m_noPlaybackDevice;
    TRef<IStrings> m_plugins;
};

} // namespace kestrova
