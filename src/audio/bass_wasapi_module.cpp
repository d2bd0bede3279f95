/*
 * Turns the sound layer's enabled endpoints into device objects and hands them out by list
 * position. Initialize collects outputs and inputs in local lists and moves them into the members
 * under the update lock; Finalize takes them out under the same lock and releases them after it.
 * The getters work under the read lock. A list position is not the endpoint index, which each
 * device keeps for itself.
 */
#include "audio/bass_wasapi_module.h"

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/logger.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassWASAPIModule)

namespace {

constexpr TGUID kWasapiConfigPageAdapter = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
constexpr TGUID kWasapiControlPanelPage = TGUID::Parse("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");

// Two class IDs lead to the same form name, so either ID finds the one configuration form.
constexpr std::array<TClassRegistration, 2> kWasapiRegistrations = {{
    {kWasapiConfigPageAdapter, "TBassWAPIConfigPageForm"},
    {kWasapiControlPanelPage, "TBassWAPIConfigPageForm"},
}};

template <class T> TRef<T> WasapiDeviceAt(const std::vector<TRef<T>>& iList, int32_t iIndex) {
    // With two devices, indexes 0 and 1 pass while -1 and 2 throw; an empty list refuses every
    // index.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= iList.size())
        throw ERangeError(Format("List index out of bounds (%d)", iIndex));
    return iList[static_cast<size_t>(iIndex)];
}

} // namespace

std::span<const TClassRegistration> TBassWASAPIModule::Registrations() { return kWasapiRegistrations; }

std::string TBassWASAPIModule::GetDescription() { return _("ALSA Audio Output"); }

void TBassWASAPIModule::Initialize() {
    TBaseModule::Initialize();
    std::vector<TRef<IBassWASAPIPhysicalPlaybackDevice>> playback;
    std::vector<TRef<IBassWASAPIPhysicalRecordDevice>> record;
    sound::TWasapiDeviceInfo info;
    // The first index without device info ends the walk. Skipped endpoints still use up their
    // index: if 0 is disabled, 1 an output and 2 an input, the first playback device has index 1
    // and the first record device index 2.
    for (uint32_t i = 0; sound::WASAPI_GetDeviceInfo(i, info); ++i) {
        if (!(info.flags & sound::WASAPI_DEVICE_ENABLED)) continue;
        try {
            if (info.flags & sound::WASAPI_DEVICE_INPUT)
                record.emplace_back(New<TBassWASAPIPhysicalRecordDevice>(Instance(), static_cast<int32_t>(i)).get());
            else
                playback.emplace_back(New<TBassWASAPIPhysicalPlaybackDevice>(Instance(), static_cast<int32_t>(i)).get());
        } catch (const Exception& e) {
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format(_("Error initializing WASAPI device %d: %s"),
                                                  static_cast<int32_t>(i), e.what()));
        }
    }
    {
        // The devices were made without this lock; only the hand-over needs it, so readers never
        // see a half-filled list.
        TUpdateBracket bracket(this);
        m_playbackDevices = std::move(playback);
        m_recordDevices = std::move(record);
    }
    RegisterKnownClasses(*Instance()->GetFactory(), kWasapiRegistrations);
}

void TBassWASAPIModule::Finalize() {
    std::vector<TRef<IBassWASAPIPhysicalPlaybackDevice>> playback;
    std::vector<TRef<IBassWASAPIPhysicalRecordDevice>> record;
    {
        TUpdateBracket bracket(this);
        playback = std::move(m_playbackDevices);
        record = std::move(m_recordDevices);
    }
    // Released outside the lock: an endpoint's end waits for its own threads.
    playback.clear();
    record.clear();
    TBaseModule::Finalize();
}

int32_t TBassWASAPIModule::GetPlaybackDeviceCount() {
    TReadBracket bracket(this);
    return static_cast<int32_t>(m_playbackDevices.size());
}

TRef<IBassWASAPIPhysicalPlaybackDevice> TBassWASAPIModule::GetPlaybackDevice(int32_t iIndex) {
    // The lock covers both the range check and the copying of the reference, so Finalize cannot
    // empty the list between them.
    TReadBracket bracket(this);
    return WasapiDeviceAt(m_playbackDevices, iIndex);
}

int32_t TBassWASAPIModule::GetRecordDeviceCount() {
    TReadBracket bracket(this);
    return static_cast<int32_t>(m_recordDevices.size());
}

TRef<IBassWASAPIPhysicalRecordDevice> TBassWASAPIModule::GetRecordDevice(int32_t iIndex) {
    TReadBracket bracket(this);
    return WasapiDeviceAt(m_recordDevices, iIndex);
}

} // namespace kestrova
