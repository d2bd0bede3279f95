/*
 * Brings the sound layer up, lists its devices and takes it down again. Initialize checks the call
 * level, installs the name stores, counts the cards, sets the layer's options and then builds the
 * devices under m_listingLock. When the sound server answers later, SoundServerBack runs the card
 * listing again and fills only the gaps. The card list, the options and the silent device are
 * guarded by the module's own brackets, the record inputs and their user counts by m_recordLock.
 * Finalize detaches the handlers before it releases the cards.
 */
#include "audio/bass_audio_module.h"

#include "audio/audio_config_category.h"
#include "audio/bass_no_audio_devices.h"
#include "audio/config_device_name_store.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/client_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/file_type_handler.h"
#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "sound/device.h"
#include "sound/encode/encode.h"
#include "sound/sound.h"

#include <algorithm>
#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassAudioModule)

namespace {

constexpr const char* kGeneral = "General";

constexpr TGUID kFileTypeHandler = IFileTypeHandler::IID;
constexpr TGUID kPeakAnalyzer = TGUID::Parse("{1793D83B-F6FD-4C4D-B292-2D87FF06950D}");
constexpr TGUID kFileEncoder = TGUID::Parse("{D26E3F91-F576-4B29-9AC4-D9B87A8DA4DC}");
constexpr TGUID kFileEncoderSettings = TGUID::Parse("{F2F36A64-1692-4AC5-BF8E-122F901C75A6}");
constexpr TGUID kAudioEffect = TGUID::Parse("{2AE9E432-0EDE-43CA-9CF0-460E5608864A}");
constexpr TGUID kScriptPlugin = IScriptPlugin::IID;
constexpr TGUID kConfigPageAdapter = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
constexpr TGUID kSecondConfigPageCategory = TGUID::Parse("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");
constexpr TGUID kConfigFormAdapter = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");

// An interface ID may stand here more than once, and so may a class: both config page forms are
// registered under two categories. Registrations() hands the table out in this order.
constexpr std::array<TClassRegistration, 14> kRegistrations = {{
    {kFileTypeHandler, "TBassFileTypeHandler"},
    {kPeakAnalyzer, "TBassPeakAnalyzer"},
    {kFileEncoder, "TBassFileEncoder"},
    {kFileEncoderSettings, "TBassFileEncoderSettings"},
    {kAudioEffect, "TNormalizeEffect"},
    {kAudioEffect, "TCompressorEffect"},
    {kScriptPlugin, "TBassAudioScriptPlugin"},
    {kConfigPageAdapter, "TBassAudioConfigPageForm"},
    {kConfigPageAdapter, "TBassNativeConfigPageForm"},
    {kSecondConfigPageCategory, "TBassAudioConfigPageForm"},
    {kSecondConfigPageCategory, "TBassNativeConfigPageForm"},
    {kConfigFormAdapter, "TBassFileEncoderSettingsConfigForm"},
    {kConfigFormAdapter, "TNormalizeEffectConfigForm"},
    {kConfigFormAdapter, "TCompressorEffectConfigForm"},
}};

// Pairs a key in the "General" section with the layer option that its number is passed to.
struct TGeneralSetting {
    const char* key;
    uint32_t option;
};

// In the order they are applied.
constexpr std::array<TGeneralSetting, 6> kGeneralSettings = {{
    {"NetworkBuffer", sound::CONFIG_NET_BUFFER},
    {"NetworkPreBuffer", sound::CONFIG_NET_PREBUF},
    {"NetworkConnectionTimeout", sound::CONFIG_NET_TIMEOUT},
    {"NetworkReadTimeout", sound::CONFIG_NET_READTIMEOUT},
    {"UpdatePeriod", sound::CONFIG_UPDATEPERIOD},
    {"UpdateThreads", sound::CONFIG_UPDATETHREADS},
}};

constexpr std::array<const char*, 15> kFileExtensions = {
    ".mp3", ".mp2", ".mus", ".00", ".01", ".02", ".03", ".mpa",
    ".ogg", ".wav", ".aif", ".m4a", ".m4b", ".aac", ".3gp",
};

// What the decoder plays beyond the list above, each only when its demuxer is installed.
struct TDemuxerExtension {
    // Several extensions may hang on one demuxer: without "ogg" both .opus and .oga are left out.
    const char* extension;
    const char* demuxer;
};
constexpr std::array<TDemuxerExtension, 5> kDemuxerExtensions = {{
    {".flac", "flac"},
    {".opus", "ogg"},
    {".oga", "ogg"},
    {".wma", "asf"},
    {".aiff", "aiff"},
}};

// ReadOptions asks the configuration only for the options listed here, so one that is missing from
// this list cannot be switched on from there.
constexpr std::array kOptions{boPitching, boStreamPrescan};

// Takes the instance instead of the module, so the layer's handlers can log while holding only the
// instance. Without a logger the text is dropped.
void LogSystem(const TInstanceRef& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(iCategory, iText);
}

} // namespace

std::span<const TClassRegistration> TBassAudioModule::Registrations() { return kRegistrations; }

std::string TBassAudioModule::GetDescription() { return _("WDM Audio"); }

void TBassAudioModule::Initialize() {
    TBaseModule::Initialize();
    m_plugins = TStringsAdapter::Create();

    const uint32_t version = sound::GetVersion();
    // The high word holds the call level: 0x02040F00 >> 16 is 0x0204 and passes, 0x02050000 gives
    // 0x0205 and raises. The check stands before the first setting, so a refused layer is left
    // untouched.
    if ((version >> 16) != 0x0204)
        throw Exception(Format(_("Invalid BASS version: expected %4x, got %8x"), 0x204u, version));

    // The no-sound device needs no opening on this layer; the call stays for the layer's sake.
    sound::Init(0, 44100, 0);
    const bool serverReachable = GiveLayerNameStores();
    int32_t count = 0;
    // Cards are numbered from 1, as 0 is the no-sound device. The probe stops at the first number
    // the layer refuses: with two cards 1 and 2 answer, 3 does not, and count is 2.
    if (serverReachable) {
        sound::TDeviceInfo info;
        while (sound::GetDeviceInfo(static_cast<uint32_t>(count + 1), info)) ++count;
    }
    // Must be set before CreatePhysicalDevices, which takes its upper limit from this count.
    LockedSetInteger(m_playbackDeviceCount, count, cdAll);

    // A default that a configured "UpdatePeriod" may replace. Set after ApplyGeneralSettings, it
    // would overwrite the user's value.
    sound::SetConfig(sound::CONFIG_UPDATEPERIOD, 10);
    ApplyGeneralSettings();
    sound::SetConfig(sound::CONFIG_NET_PLAYLIST, 1);
    sound::SetConfigPtr(sound::CONFIG_NET_AGENT, "Kestrova/" + GetVersion());
    sound::SetConfig(sound::CONFIG_FLOATDSP, 1);
    sound::SetSyncWarningHandler(
        [instance = Instance()](const std::string& text) { LogSystem(instance, lcWarning, text); });
    sound::Encode_SetLogHandler(
        [instance = Instance()](const std::string& text) { LogSystem(instance, lcWarning, text); });
    ReadOptions();

    RegisterKnownClasses(*Instance()->GetFactory(), kRegistrations);
    if (TRef<IClientList> clients = Instance()->GetClients())
        clients->Add(TRef<IInterface>(static_cast<IBassManager*>(this)));

    {
        // The scope must end before the server-back handler is registered below: SoundServerBack
        // takes this same lock, and a std::mutex cannot be taken twice by one thread.
        std::lock_guard listing(m_listingLock);
        CreatePhysicalDevices();
        AddFileExtensions();
        // Skipped without a server; SoundServerBack makes the inputs up later because their number
        // is then still 0.
        if (serverReachable) CreateRecordDevices();
        // Independent of the server, so there is a silent device to play into even when no card
        // was found.
        CreateSilentDevices();
    }
    // Cards come with a server that appears later or comes back: they are listed again then.
    m_serverBackHandler = sound::AddConnectionBackHandler([this] { SoundServerBack(); });
    // Started after the handler is in place, so the server's first answer finds someone to tell.
    if (!serverReachable) sound::WatchForSoundServer();
}

// Runs when the server answers again or for the first time. Cards that already exist keep their
// objects; only empty slots are tried.
void TBassAudioModule::SoundServerBack() {
    LogSystem(Instance(), lcInfo, _("PulseAudio connection restored"));
    std::lock_guard listing(m_listingLock);
    int32_t count = 0;
    sound::TDeviceInfo info;
    while (sound::GetDeviceInfo(static_cast<uint32_t>(count + 1), info)) ++count;
    // The count only grows. With 3 known cards, 2 found now leave it at 3, so the third keeps its
    // number; 5 found raise it, and the listing then tries 4 and 5 too.
    if (count > GetPlaybackDeviceCount()) LockedSetInteger(m_playbackDeviceCount, count, cdAll);
    CreatePhysicalDevices();
    // Only when there are none yet: a second run would reset the user counts of inputs in use and
    // add their devices to the record list again.
    if (GetRecordDeviceCount() == 0) CreateRecordDevices();
    // Players assigned to a card that is new in the list take it from their next load on.
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig()) config->UpdateDevices();
}

// Returns whether the sound server answers. The name stores are installed first and in either
// case, provided there is a configuration. An unreachable server is logged as a warning and does
// not stop the start.
bool TBassAudioModule::GiveLayerNameStores() {
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        sound::SetPlaybackDeviceNameStore(std::make_shared<TConfigDeviceNameStore>(config, "Device "));
        sound::SetRecordDeviceNameStore(std::make_shared<TConfigDeviceNameStore>(config, "Record Device "));
    }
    std::string error;
    if (sound::CheckSoundServer(error)) return true;
    LogSystem(Instance(), lcWarning, Format(_("No sound server: %s"), error));
    return false;
}

// Settings are applied one by one, so a bad entry does not hold up the others: "250" is passed on,
// as is "0", while "-5" or "abc" leaves the layer's value alone.
void TBassAudioModule::ApplyGeneralSettings() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    for (const TGeneralSetting& setting : kGeneralSettings) {
        int32_t value = 0;
        // A negative number is outside every one of these settings: the layer keeps its value,
        // as for a text that is no number.
        if (TryStrToInt(config->ReadString(kAudioConfigCategory, kGeneral, setting.key, ""), value) && value >= 0)
            sound::SetConfig(setting.option, static_cast<uint32_t>(value));
    }
}

// Builds the whole set anew: an option that is not switched on in the configuration is off
// afterwards, and without a configuration all of them are.
void TBassAudioModule::ReadOptions() {
    TBassOptions options;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        for (TBassOption option : kOptions)
            if (config->ReadOnOff(kAudioConfigCategory, "Options", GetEnumNameWithoutPrefix(option), false))
                options.Include(option);
    SetOptions(options);
}

void TBassAudioModule::SetOptions(TBassOptions iValue) {
    TUpdateBracket bracket(this);
    m_options = iValue;
}

// Works on a copy of the list, so the cards are opened without holding the module's lock and
// readers see the old list until the new one is moved in. Callers hold m_listingLock; otherwise
// two listings could overwrite each other's cards.
void TBassAudioModule::CreatePhysicalDevices() {
    const int32_t count = GetPlaybackDeviceCount();
    TRef<IConfiguration> config = Instance()->GetConfig();
    std::vector<TRef<IBassNativePhysicalPlaybackDevice>> devices;
    {
        TReadBracket bracket(this);
        devices = m_physicalDevices;
    }
    // The index is the card's number, so slot 0 stays empty and 3 cards need 4 slots. The list is
    // never shortened here.
    devices.resize(std::max(devices.size(), static_cast<size_t>(count) + 1));
    for (int32_t i = 1; i <= count; ++i) {
        if (devices[static_cast<size_t>(i)]) continue;
        // The key carries the card's number, as in "BASS:2". An ignored card leaves its slot
        // empty, and the setting is read again at the next listing.
        if (config && config->ReadOnOff(ccDevices, "IgnoreDevice", Format("BASS:%d", i), false)) continue;
        try {
            devices[static_cast<size_t>(i)] =
                TRef<IBassNativePhysicalPlaybackDevice>(New<TBassNativePhysicalPlaybackDevice>(Instance(), i).get());
        } catch (const Exception& e) {
            // A failing card costs only itself: its slot stays empty, the loop goes on, and the
            // next listing tries it again.
            LogSystem(Instance(), lcError, Format(_("Error initializing native audio device %d: %s"), i, e.what()));
        }
    }
    TUpdateBracket bracket(this);
    m_physicalDevices = std::move(devices);
}

void TBassAudioModule::AddFileExtensions() {
    TRef<IStrings> extensions = Instance()->GetSupportedFileExtensions();
    if (!extensions) return;
    for (const char* extension : kFileExtensions) extensions->Add(extension);
    // In place of loadable add-ons: what the installed decoder reads.
    for (const TDemuxerExtension& entry : kDemuxerExtensions)
        if (sound::HasDemuxer(entry.demuxer)) extensions->Add(entry.extension);
}

// Inputs are numbered from 0, unlike the cards, and the loop ends at the first number the layer
// refuses.
void TBassAudioModule::CreateRecordDevices() {
    TRef<IRecordDeviceList> list = Instance()->GetRecordDevices();
    std::vector<TRef<IBassNativeRecordDevice>> devices;
    sound::TDeviceInfo info;
    for (uint32_t i = 0; sound::RecordGetDeviceInfo(i, info); ++i) {
        TRef<IBassNativeRecordDevice> device(New<TBassNativeRecordDevice>(Instance(), static_cast<int32_t>(i)).get());
        devices.push_back(device);
        if (list) list->Add(TRef<IInterface>(device.get()));
    }
    std::lock_guard guard(m_recordLock);
    // Counts and devices are replaced under one lock so that both keep the same length;
    // CheckRecordDevice tests the number against the counts alone.
    m_recordUserCounts.assign(devices.size(), 0);
    m_recordDevices = std::move(devices);
}

void TBassAudioModule::CreateSilentDevices() {
    TRef<IBassMixPlaybackDevice> playback(New<TBassNoPlaybackDevice>(Instance()).get());
    {
        TUpdateBracket bracket(this);
        m_noPlaybackDevice = playback;
    }
    if (TRef<IPlaybackDeviceList> list = Instance()->GetPlaybackDevices()) list->Add(TRef<IInterface>(playback.get()));
    if (TRef<IRecordDeviceList> list = Instance()->GetRecordDevices())
        list->Add(TRef<IInterface>(New<TBassNoRecordDevice>(Instance()).get()));
}

void TBassAudioModule::Finalize() {
    // Goes first because this handler captures the module itself, while the two log handlers hold
    // only the instance.
    if (m_serverBackHandler != 0) sound::RemoveConnectionBackHandler(m_serverBackHandler);
    m_serverBackHandler = 0;
    sound::SetSyncWarningHandler(nullptr);
    sound::Encode_SetLogHandler(nullptr);
    if (TRef<IInstanceData> instance = Instance()) {
        if (TRef<IClientList> clients = instance->GetClients())
            clients->Remove(TRef<IInterface>(static_cast<IBassManager*>(this)));
    }
    std::vector<TRef<IBassNativePhysicalPlaybackDevice>> devices;
    TRef<IBassMixPlaybackDevice> silent;
    {
        TUpdateBracket bracket(this);
        // Moved out under the lock, so from here on readers find an empty list and
        // GetPlaybackDevice raises ERangeError.
        devices = std::move(m_physicalDevices);
        silent = std::move(m_noPlaybackDevice);
        m_plugins = nullptr;
    }
    // Released outside the lock: a device's end may wait for its own threads.
    devices.clear();
    silent = nullptr;
    sound::SetPlaybackDeviceNameStore(nullptr);
    sound::SetRecordDeviceNameStore(nullptr);
    TBaseModule::Finalize();
}

TRef<IBassNativePhysicalPlaybackDevice> TBassAudioModule::GetPlaybackDevice(int32_t iIndex) {
    TReadBracket bracket(this);
    // With 2 cards, -1 and 3 raise, while 0 passes and yields an empty reference. The test against
    // the list's size is needed as well, because the count is raised before the list grows.
    if (iIndex < 0 || iIndex > m_playbackDeviceCount || static_cast<size_t>(iIndex) >= m_physicalDevices.size())
        throw ERangeError(_("Range check error"));
    return m_physicalDevices[static_cast<size_t>(iIndex)];
}

int32_t TBassAudioModule::GetRecordDeviceCount() {
    std::lock_guard guard(m_recordLock);
    return static_cast<int32_t>(m_recordDevices.size());
}

TRef<IBassNativeRecordDevice> TBassAudioModule::GetRecordDevice(int32_t iIndex) {
    std::lock_guard guard(m_recordLock);
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_recordDevices.size()) throw ERangeError(_("Range check error"));
    return m_recordDevices[static_cast<size_t>(iIndex)];
}

TRef<IBassMixPlaybackDevice> TBassAudioModule::GetNoPlaybackDevice() { return LockedGet(m_noPlaybackDevice); }

// Reads the counts without locking, so the caller must hold m_recordLock. With 2 inputs, 0 and 1
// give true, 2 raises, and -1 gives false, which makes acquire and release do nothing.
bool TBassAudioModule::CheckRecordDevice(int32_t iDevice) {
    if (iDevice >= static_cast<int32_t>(m_recordUserCounts.size()))
        throw Exception(Format(_("Invalid BASS record device: %d"), iDevice));
    return iDevice >= 0;
}

void TBassAudioModule::AcquireRecordDevice(int32_t iDevice) {
    std::lock_guard guard(m_recordLock);
    if (!CheckRecordDevice(iDevice)) return;
    int32_t& users = m_recordUserCounts[static_cast<size_t>(iDevice)];
    // Only the first user initialises the input. The count goes up afterwards, so an exception
    // here would leave it at 0 and the next user would try again.
    if (users == 0) sound::RecordInit(iDevice);
    ++users;
}

void TBassAudioModule::ReleaseRecordDevice(int32_t iDevice) {
    std::lock_guard guard(m_recordLock);
    if (!CheckRecordDevice(iDevice)) return;
    int32_t& users = m_recordUserCounts[static_cast<size_t>(iDevice)];
    // A release without its acquire must not take the count below zero: the input would then
    // never be initialised again by the next user.
    if (users == 0) return;
    // RecordFree acts on the currently selected input, so this one is selected first. After two
    // acquires the first release only lowers the count to 1; the second reaches 0 and frees the
    // input.
    if (--users == 0 && sound::RecordSetDevice(static_cast<uint32_t>(iDevice))) sound::RecordFree();
}

} // namespace kestrova
