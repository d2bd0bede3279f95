#pragma once
// TBassASIOModule: brings JACK's channel groups to the system: at start-up one physical device per
// listed driver (the JACK server, when it answers), and the registration of their configuration
// page. It needs the audio module; at the end every driver is freed once more.

#include "audio/bass_asio_physical_device.h"
#include "core/known_classes.h"
#include "core/module.h"

#include <span>
#include <vector>

namespace kestrova {

class IBassASIOModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{911E150B-CFA9-4843-BEF1-22F7BD916414}");
    virtual int32_t GetDeviceCount() = 0;
    // ERangeError outside 0..count-1.
    virtual TRef<IBassASIOPhysicalDevice> GetDevice(int32_t iIndex) = 0;
};

class TBassASIOModule : public TBaseModule, public virtual IBassASIOModule, public IClassTable {
    KESTROVA_CLASS(TBassASIOModule)
public:
    using TBaseModule::TBaseModule;

    std::string GetDescription() override;
    // Exception "BassAudio module not found" without the audio module.
    void Initialize() override;
    void Finalize() override;

    int32_t GetDeviceCount() override;
    TRef<IBassASIOPhysicalDevice> GetDevice(int32_t iIndex) override;

    static std::span<const TClassRegistration> Registrations();
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }

private:
    TRef<IModule> m_audioModule;
    std::vector<TRef<IBassASIOPhysicalDevice>> m_devices;
};

} // namespace kestrova
