#pragma once
// TBassWASAPIModule: brings the ALSA endpoints to the system: at start-up one physical device per
// enabled endpoint, outputs and inputs in two lists in the order of the endpoint indexes, and the
// registration of the endpoints' configuration page.

#include "audio/bass_wasapi_physical_device.h"
#include "core/known_classes.h"
#include "core/module.h"

#include <span>
#include <vector>

namespace kestrova {

class IBassWASAPIModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{3FE18FFD-5F77-4048-9EE2-BEA773F7FAF1}");
    virtual int32_t GetPlaybackDeviceCount() = 0;
    // ERangeError outside 0..count-1.
    virtual TRef<IBassWASAPIPhysicalPlaybackDevice> GetPlaybackDevice(int32_t iIndex) = 0;
    virtual int32_t GetRecordDeviceCount() = 0;
    virtual TRef<IBassWASAPIPhysicalRecordDevice> GetRecordDevice(int32_t iIndex) = 0;
};

class TBassWASAPIModule : public TBaseModule, public virtual IBassWASAPIModule, public IClassTable {
    KESTROVA_CLASS(TBassWASAPIModule)
public:
    using TBaseModule::TBaseModule;

    std::string GetDescription() override;
    // An endpoint whose device cannot be made is logged ("Error initializing WASAPI device %d:
    // %s") and left out; the others are made.
    void Initialize() override;
    void Finalize() override;

    int32_t GetPlaybackDeviceCount() override;
    TRef<IBassWASAPIPhysicalPlaybackDevice> GetPlaybackDevice(int32_t iIndex) override;
    int32_t GetRecordDeviceCount() override;
    TRef<IBassWASAPIPhysicalRecordDevice> GetRecordDevice(int32_t iIndex) override;

    static std::span<const TClassRegistration> Registrations();
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }

private:
    std::vector<TRef<IBassWASAPIPhysicalPlaybackDevice>> m_playbackDevices;
    std::vector<TRef<IBassWASAPIPhysicalRecordDevice>> m_recordDevices;
};

} // namespace kestrova
