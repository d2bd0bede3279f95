/*
 * Keeps a sound card's settings, opens and closes the card by counting its holders, and makes one
 * logical device per speaker pair. Construction reads the stored settings; AfterConstruction then
 * opens the card briefly to learn its speaker count and fills the instance's device list. Later
 * use runs on two counts, one for the card and one for its shared mixer, which needs the card
 * open. Stream creation follows a fixed order: hold the card, select it, set the buffer size,
 * create. A process-wide report passes a lost server connection on to the cards' loggers.
 */
#include "audio/bass_native_physical_playback_device.h"

#include "audio/audio_config_category.h"
#include "audio/bass_native_direct_playback_device.h"
#include "audio/bass_native_mix_playback_device.h"
#include "audio/mixer_holds.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativePhysicalPlaybackDevice)

namespace {

constexpr uint32_t kDeviceSpeakers = 0x800;
constexpr uint32_t kDeviceNoSpeaker = 0x1000;

// The constructor walks this list to read the options, so an option that isn't listed here is not
// loaded from the configuration.
constexpr std::array kOptions{bnpdoForceMultichannel, bnpdoIgnoreSpeakers, bnpdoSampleSoftware, bnpdoSampleFloat,
                              bnpdoKeepOpen};
constexpr std::array kModes{bndmHardwareMixing, bndmSoftwareMixing, bndmMultichannelSoftwareMixing};

using TLogicalDeviceMaker = TRef<IPlaybackDevice> (*)(const TInstanceRef&, int32_t,
                                                      const TRef<IBassNativePhysicalPlaybackDevice>&);

// The logical device class of each mode; a mode without an entry gives the card no devices.
TLogicalDeviceMaker LogicalDeviceMaker(TBassNativePlaybackDeviceMode mode) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer type
    // returned here.
    switch (mode) {
    case bndmHardwareMixing:
        return [](const TInstanceRef& i, int32_t pair, const TRef<IBassNativePhysicalPlaybackDevice>& card) {
            return TRef<IPlaybackDevice>(New<TBassNativeDirectPlaybackDevice>(i, pair, card).get());
        };
    case bndmSoftwareMixing:
        return [](const TInstanceRef& i, int32_t pair, const TRef<IBassNativePhysicalPlaybackDevice>& card) {
            return TRef<IPlaybackDevice>(New<TBassNativeSeparateMixPlaybackDevice>(i, pair, card).get());
        };
    case bndmMultichannelSoftwareMixing:
        return [](const TInstanceRef& i, int32_t pair, const TRef<IBassNativePhysicalPlaybackDevice>& card) {
            return TRef<IPlaybackDevice>(New<TBassNativeSharedMixPlaybackDevice>(i, pair, card).get());
        };
    default: return nullptr;
    }
}

void LogSystem(const TInstanceRef& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(iCategory, iText);
}

// Where a lost sound server is reported: the loggers of the instances that have cards, each once.
struct TLossReport {
    std::mutex lock;
    std::map<const void*, TRef<ILogger>> loggers; // by card

    void Add(const void* card, TRef<ILogger> logger) {
        if (!logger) return;
        // Installed once for the process; it takes only our lock, so nothing waits in a circle.
        static std::once_flag installed;
        std::call_once(installed,
                       [this] { sound::SetConnectionLostHandler([this](const std::string& text) { Report(text); }); });
        std::lock_guard guard(lock);
        // Keyed by card rather than by logger, so removing one card leaves the entry of another
        // card with the same logger in place.
        loggers[card] = std::move(logger);
    }
    void Remove(const void* card) {
        std::lock_guard guard(lock);
        loggers.erase(card);
    }
    void Report(const std::string& text) {
        // The lock stays held during the logger calls, so a card being destroyed waits in Remove
        // until the report is done. A logger must not build or destroy a card from here, since the
        // mutex is not recursive.
        std::lock_guard guard(lock);
        // Two cards of one instance share a logger; the set makes that one message instead of two.
        std::set<ILogger*> told;
        for (const auto& [card, logger] : loggers)
            if (told.insert(logger.get()).second)
                logger->SystemLog(lcError, Format(_("PulseAudio connection lost: %s"), text.c_str()));
    }
};

TLossReport& LossReport() {
    // Created on first use and shared by the cards of all instances. The installed handler keeps
    // this object's address.
    static TLossReport report;
    return report;
}

} // namespace

TBassNativePhysicalPlaybackDevice::TBassNativePhysicalPlaybackDevice(const TInstanceRef& iInstance,
                                                                     int32_t iDeviceNumber)
    : TUpdateObject(iInstance), m_deviceNumber(iDeviceNumber) {
    // Matters when there is no configuration; otherwise the loop below sets or clears each option,
    // with float as the one that defaults to on.
    m_options.Include(bnpdoSampleFloat);
    if (TRef<IConfiguration> config = iInstance->GetConfig()) {
        const std::string section = Section();
        m_sampleRate = config->ReadInteger(kAudioConfigCategory, section, "Samplerate", 44100);
        // A stored 0 counts as not set, here and for the buffer size.
        if (m_sampleRate == 0) m_sampleRate = 44100;
        m_bufferSize = config->ReadInteger(kAudioConfigCategory, section, "BufferSize", 500);
        if (m_bufferSize == 0) m_bufferSize = 500;
        // Here 0 is kept, as UseBufferSize gives it a meaning of its own.
        m_mixerBufferSize = config->ReadInteger(kAudioConfigCategory, section, "MixerBufferSize", 100);
        // Compared exactly: any other spelling is the direct mode.
        const std::string mode = config->ReadString(kAudioConfigCategory, section, "Mode", "");
        for (TBassNativePlaybackDeviceMode candidate : kModes)
            if (mode == GetEnumNameWithoutPrefix(candidate)) m_mode = candidate;
        for (TBassNativePlaybackDeviceOption option : kOptions) {
            if (config->ReadOnOff(kAudioConfigCategory, section, GetEnumNameWithoutPrefix(option), option == bnpdoSampleFloat))
                m_options.Include(option);
            else
                m_options.Exclude(option);
        }
    }
    sound::TDeviceInfo info;
    // Numbers below 1 are rejected before the layer is asked.
    CheckBass("BASS_GetDeviceInfo()", m_deviceNumber > 0 && sound::GetDeviceInfo(m_deviceNumber, info));
    m_name = info.name;
    m_driver = info.driver;
    // Registered last: if an earlier step threw, the destructor would not run and the map would
    // keep a pointer to a card that is gone.
    LossReport().Add(this, iInstance->GetLogger());
}

TBassNativePhysicalPlaybackDevice::~TBassNativePhysicalPlaybackDevice() {
    LossReport().Remove(this);
    if (m_mixer) sound::StreamFree(m_mixer);
}

std::string TBassNativePhysicalPlaybackDevice::Section() const { return Format("Device %d", m_deviceNumber); }

void TBassNativePhysicalPlaybackDevice::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    try {
        // A failure is logged instead of passed on, so the card object survives, with only those
        // logical devices that were added before it.
        CreateLogicalDevices();
    } catch (const Exception& e) {
        LogSystem(Instance(), lcError,
                  Format(_("Initializing audio device %d failed: %s"), m_deviceNumber, e.what()));
    }
}

void TBassNativePhysicalPlaybackDevice::CreateLogicalDevices() {
    // This opening only serves to read the card's data and isn't counted in m_userCount.
    CheckBass("BASS_Init", sound::Init(m_deviceNumber, static_cast<uint32_t>(m_sampleRate), 0));
    struct TFree {
        // Declared after the check, so it closes the card on every way out, but not when opening
        // failed.
        ~TFree() { sound::Free(); }
    } free;
    // Read before the mode is looked at, because AcquireMixer later takes its channel count from
    // m_info.
    CheckBass("BASS_GetInfo", sound::GetInfo(m_info));
    const TLogicalDeviceMaker make = LogicalDeviceMaker(m_mode);
    if (!make) return;
    TRef<IPlaybackDeviceList> list = Instance()->GetPlaybackDevices();
    const TRef<IBassNativePhysicalPlaybackDevice> self(this);
    // Pair 0 is always made, then one per two speakers: 2 speakers give pairs 0 and 1, 6 give 0 to
    // 3, and a single speaker gives only 0, as 1 / 2 is 0.
    for (int32_t pair = 0; pair <= static_cast<int32_t>(m_info.speakers / 2); ++pair) {
        TRef<IPlaybackDevice> device = make(Instance(), pair, self);
        if (list) list->Add(TRef<IInterface>(device.get()));
    }
}

void TBassNativePhysicalPlaybackDevice::SetMode(TBassNativePlaybackDeviceMode iValue) {
    // Only the value changes; the logical devices made in AfterConstruction keep the class of the
    // earlier mode.
    TUpdateBracket bracket(this);
    m_mode = iValue;
}

void TBassNativePhysicalPlaybackDevice::SetOptions(TBassNativePlaybackDeviceOptions iValue) {
    // An open card or running mixer is not touched. The sample flags count for the next stream,
    // the speaker options for the next opening, and bnpdoKeepOpen at the next last release.
    TUpdateBracket bracket(this);
    m_options = iValue;
}

void TBassNativePhysicalPlaybackDevice::AcquireDevice(uint32_t iExtraFlags) {
    TUpdateBracket bracket(this);
    // Only the first holder opens the card, so the extra flags of later holders have no effect.
    if (++m_userCount != 1) return;
    // The sound server always gives the sink's own channel map: the speaker options are kept
    // for the settings and change nothing here.
    uint32_t flags = iExtraFlags;
    if (m_options.Contains(bnpdoForceMultichannel)) flags |= kDeviceSpeakers;
    if (m_options.Contains(bnpdoIgnoreSpeakers)) flags |= kDeviceNoSpeaker;
    // "Already initialised" counts as success: with bnpdoKeepOpen the card stays open at zero
    // holders, and the next first holder meets it that way.
    if (!sound::Init(m_deviceNumber, static_cast<uint32_t>(m_sampleRate), flags) &&
        sound::ErrorGetCode() != sound::ERROR_ALREADY) {
        // Not counted: the next holder initialises again.
        --m_userCount;
        RaiseBassError(Format("BASS_Init(%d,%d)", m_deviceNumber, m_sampleRate));
    }
}

void TBassNativePhysicalPlaybackDevice::ReleaseDevice() {
    TUpdateBracket bracket(this);
    // A release without a holder returns before the decrement, so the count can't go below 0. With
    // two holders the first release takes it from 2 to 1 and stops; the second reaches 0 and
    // closes the card unless it is to be kept open.
    if (m_userCount <= 0 || --m_userCount != 0 || m_options.Contains(bnpdoKeepOpen)) return;
    // Free works on the thread's current device, so it runs only if this card could be selected;
    // otherwise it could close another one.
    if (sound::SetDevice(static_cast<uint32_t>(m_deviceNumber))) sound::Free();
}

TRef<IDeviceLocker> TBassNativePhysicalPlaybackDevice::CreateLocker(uint32_t iExtraFlags) {
    return TRef<IDeviceLocker>(new TBassNativePhysicalPlaybackDeviceLocker(
        TRef<IBassNativePhysicalPlaybackDevice>(this), iExtraFlags));
}

void TBassNativePhysicalPlaybackDevice::AcquireMixer() {
    TUpdateBracket bracket(this);
    // AcquireDevice and ReleaseDevice open a bracket on this same object again, so this code
    // relies on brackets being able to nest.
    HoldMixer(
        m_mixerUserCount, [this] { AcquireDevice(0); }, [this] { ReleaseDevice(); },
        [this] {
            sound::SetDevice(static_cast<uint32_t>(m_deviceNumber));
            UseBufferSize(static_cast<uint32_t>(m_mixerBufferSize));
            const uint32_t flags = PlaybackDeviceOptionsToStreamFlags(m_options) | sound::MIXER_NONSTOP;
            // One channel per speaker, so that sources can route themselves to any pair. The count
            // comes from m_info, which CreateLogicalDevices must have filled.
            m_mixer = sound::Mixer_StreamCreate(static_cast<uint32_t>(m_sampleRate), m_info.speakers, flags);
            CheckBass("BASS_Mixer_StreamCreate", m_mixer != 0);
            StartDeviceMixer(m_mixer);
        });
}

void TBassNativePhysicalPlaybackDevice::ReleaseMixer() {
    TUpdateBracket bracket(this);
    LetGoOfMixer(m_mixerUserCount, m_mixer, [this] { ReleaseDevice(); });
}

sound::HSTREAM TBassNativePhysicalPlaybackDevice::GetMixerChannel() {
    const sound::HSTREAM mixer = LockedGet(m_mixer);
    // Without a hold there is no channel; AcquireMixer has to come first.
    if (!mixer) throw ELogicError("Assertion failure");
    return mixer;
}

void TBassNativePhysicalPlaybackDevice::UseBufferSize(uint32_t iSize) {
    TUpdateBracket bracket(this);
    // 0 leaves the buffer to the server's default.
    if (iSize == 0) {
        sound::SetConfig(sound::CONFIG_BUFFER, 0);
        return;
    }
    // The buffer must be longer than the update period. With a period of 100 and a size of 100 the
    // test holds, so the period drops to 50 and the buffer becomes 100. The lowered period isn't
    // raised again here, and as neither setting names a card, callers set them right before
    // creating their stream.
    const uint32_t period = sound::GetConfig(sound::CONFIG_UPDATEPERIOD);
    if (iSize <= period) {
        LogSystem(Instance(), lcWarning,
                  Format("BASS update period (%d) is too large for buffer size (%d) for device (%d) - decreasing",
                         static_cast<int32_t>(period), static_cast<int32_t>(iSize), m_deviceNumber));
        sound::SetConfig(sound::CONFIG_UPDATEPERIOD, iSize / 2);
    }
    // Set in the same call also after the period was lowered, so the next stream takes it.
    sound::SetConfig(sound::CONFIG_BUFFER, iSize);
}

TBassNativePhysicalPlaybackDeviceLocker::TBassNativePhysicalPlaybackDeviceLocker(
    const TRef<IBassNativePhysicalPlaybackDevice>& iDevice, uint32_t iExtraFlags)
    : m_device(iDevice) {
    // A failed opening throws out of the constructor. The destructor then doesn't run, which fits,
    // as AcquireDevice has already taken its count back.
    m_device->AcquireDevice(iExtraFlags);
    m_acquired = true;
}

TBassNativePhysicalPlaybackDeviceLocker::~TBassNativePhysicalPlaybackDeviceLocker() {
    if (m_acquired) m_device->ReleaseDevice();
}

} // namespace kestrova
