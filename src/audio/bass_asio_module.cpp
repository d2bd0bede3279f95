/*
 * Ties the JACK channel groups into the running instance. Start-up looks for the audio module,
 * builds one physical device per index the driver layer lists, and registers one configuration
 * form under two class IDs. The device list is published in one step under the update bracket and
 * read under the read bracket, so a caller sees either no devices or the full list. Shutdown takes
 * the list out first, then frees the listed drivers, and only then drops its references.
 */
#include "audio/bass_asio_module.h"

#include "audio/bass_audio_module.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/contracts/module_list.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassASIOModule)

namespace {

constexpr TGUID kAsioConfigPageAdapter = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
constexpr TGUID kAsioControlPanelPage = TGUID::Parse("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");

constexpr std::array<TClassRegistration, 2> kAsioRegistrations = {{
    {kAsioConfigPageAdapter, "TBassASIOConfigPageForm"},
    {kAsioControlPanelPage, "TBassASIOConfigPageForm"},
}};

} // namespace

std::span<const TClassRegistration> TBassASIOModule::Registrations() { return kAsioRegistrations; }

std::string TBassASIOModule::GetDescription() { return _("JACK Audio"); }

void TBassASIOModule::Initialize() {
    TBaseModule::Initialize();
    TRef<IModule> audio;
    if (TRef<IModuleList> modules = Instance()->GetModules())
        for (int32_t i = 0, count = modules->GetCount(); i < count && !audio; ++i)
            if (TRef<IModule> candidate = modules->GetItem(i); Supports<IBassAudioModule>(candidate)) audio = candidate;
    if (!audio) throw Exception(_("BassAudio module not found"));
    std::vector<TRef<IBassASIOPhysicalDevice>> devices;
    sound::TAsioDeviceInfo info;
    int32_t count = 0;
    while (sound::ASIO_GetDeviceInfo(static_cast<uint32_t>(count), info)) ++count;
    // The loop above stops at the first index the layer refuses, so with one listed server count
    // is 1 and only index 0 is built. Building before the bracket opens keeps the probes, which
    // call the driver, from holding up readers of this module.
    for (int32_t i = 0; i < count; ++i) devices.emplace_back(New<TBassASIOPhysicalDevice>(Instance(), i).get());
    {
        TUpdateBracket bracket(this);
        m_audioModule = audio;
        m_devices = std::move(devices);
    }
    RegisterKnownClasses(*Instance()->GetFactory(), kAsioRegistrations);
}

void TBassASIOModule::Finalize() {
    std::vector<TRef<IBassASIOPhysicalDevice>> devices;
    {
        TUpdateBracket bracket(this);
        devices = std::move(m_devices);
        m_audioModule = nullptr;
    }
    sound::TAsioDeviceInfo info;
    for (uint32_t i = 0; sound::ASIO_GetDeviceInfo(i, info); ++i)
        if (sound::ASIO_SetDevice(i)) sound::ASIO_Free();
    // Released outside the lock: a device that still had users closes nothing more.
    devices.clear();
    TBaseModule::Finalize();
}

int32_t TBassASIOModule::GetDeviceCount() {
    TReadBracket bracket(this);
    return static_cast<int32_t>(m_devices.size());
}

TRef<IBassASIOPhysicalDevice> TBassASIOModule::GetDevice(int32_t iIndex) {
    TReadBracket bracket(this);
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_devices.size())
        throw ERangeError(Format("List index out of bounds (%d)", iIndex));
    // The caller gets a counted reference, so the device stays valid for it even if Finalize
    // empties the list meanwhile.
    return m_devices[static_cast<size_t>(iIndex)];
}

} // namespace kestrova
