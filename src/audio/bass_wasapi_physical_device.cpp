/*
 * Opens ALSA endpoints on demand and shares each one among its users. The constructor settles mode
 * and format from the endpoint's info and the configuration, and AfterConstruction then makes the
 * logical devices. For output, AcquireMixer and ReleaseMixer count the users and call OpenOutput
 * and CloseOutput at the first and last; for input, the callback list plays the part of that
 * count, and InputDispatcher passes each block to its entries. Both directions enter their logger
 * in one shared loss report after a successful Init and take it out again on closing.
 */
#include "audio/bass_wasapi_physical_device.h"

#include "audio/audio_config_category.h"
#include "audio/bass_wasapi_playback_device.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/logger.h"
#include "core/debug_trace.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <algorithm>
#include <map>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassWASAPIPhysicalDevice)
KESTROVA_CLASS_IMPL(TBassWASAPIPhysicalPlaybackDevice)
KESTROVA_CLASS_IMPL(TBassWASAPIPhysicalRecordDevice)

namespace {

// Non-stop keeps the mixer producing output while no source plays, so the endpoint does not run
// dry between sounds.
constexpr uint32_t kWasapiMixerFlags = sound::SAMPLE_FLOAT | sound::MIXER_NONSTOP;

// Where a lost endpoint is reported: the logger of the instance whose device opened it.
struct TWasapiLossReport {
    std::mutex lock;
    std::map<uint32_t, TRef<ILogger>> loggers; // by endpoint index

    // The handler is installed once, at the first opened endpoint, and captures this. That holds
    // because the one report object is a function-local static, which outlives the devices'
    // individual openings. Without a logger no entry is made, and a loss of that endpoint goes
    // unreported.
    void Add(uint32_t index, TRef<ILogger> logger) {
        static std::once_flag installed;
        std::call_once(installed, [this] {
            sound::WASAPI_SetLostHandler([this](uint32_t device, const std::string& id, const std::string& error) {
                Report(device, id, error);
            });
        });
        std::lock_guard guard(lock);
        if (logger) loggers[index] = std::move(logger);
    }
    void Remove(uint32_t index) {
        std::lock_guard guard(lock);
        loggers.erase(index);
    }
    // The logger reference is copied under the lock and used after it, so slow logging does not
    // hold up Add or Remove. An index without an entry is ignored.
    void Report(uint32_t index, const std::string& id, const std::string& error) {
        TRef<ILogger> logger;
        {
            std::lock_guard guard(lock);
            const auto it = loggers.find(index);
            if (it != loggers.end()) logger = it->second;
        }
        if (logger) logger->SystemLog(lcError, Format(_("ALSA device %s stopped: %s"), id, error));
    }
};

TWasapiLossReport& WasapiLossReport() {
    static TWasapiLossReport report;
    return report;
}

// The settings are in milliseconds, the sound layer takes seconds: 50 becomes 0.05.
float Seconds(int32_t iMilliseconds) { return static_cast<float>(iMilliseconds) / 1000.0f; }

} // namespace

TBaseBassWASAPIPhysicalDevice::TBaseBassWASAPIPhysicalDevice(const TInstanceRef& iInstance, int32_t iIndex,
                                                             bool iIsPlayback)
    : TUpdateObject(iInstance), m_index(iIndex), m_isPlayback(iIsPlayback) {
    // Default buffer length in milliseconds, used when the configuration has no "BufferSize" or
    // there is no configuration at all.
    m_bufferSize = iIsPlayback ? 50 : 1000;
    m_channels = 0;
    sound::TWasapiDeviceInfo info;
    // A negative index is refused before the cast could turn it into a huge unsigned one. The
    // throw here means that no device object comes into being.
    CheckBass("BASS_WASAPI_GetDeviceInfo", iIndex >= 0 && sound::WASAPI_GetDeviceInfo(static_cast<uint32_t>(iIndex), info));
    m_name = info.name;
    if (info.flags & sound::WASAPI_DEVICE_LOOPBACK) m_name += " (loopback)";
    m_deviceID = info.id;
    m_mixFrequency = static_cast<int32_t>(info.mixfreq);
    m_mixChannels = static_cast<int32_t>(info.mixchans);
    // The endpoint's own rate stands in for a missing "SampleRate", whereas a missing "Channels"
    // stays 0 and leads to the warning below in exclusive mode.
    m_sampleRate = m_mixFrequency;
    // The section name is built from m_deviceID, so this must come after the ID has been read.
    const std::string section = GetConfigSection();
    if (TRef<IConfiguration> config = iInstance->GetConfig()) {
        // Compared exactly: any other text, also the same word with other capitals, is shared.
        m_exclusive = config->ReadString(kAudioConfigCategory, section, "Mode", "") == "exclusive";
        m_sampleRate = config->ReadInteger(kAudioConfigCategory, section, "SampleRate", m_mixFrequency);
        m_channels = config->ReadInteger(kAudioConfigCategory, section, "Channels", m_channels);
        m_bufferSize = config->ReadInteger(kAudioConfigCategory, section, "BufferSize", m_bufferSize);
        m_updatePeriod = config->ReadInteger(kAudioConfigCategory, section, "UpdatePeriod", 0);
    }
    DebugTrace(Format("%s (%d), %s, %d, %d channels, flags %d", section, m_index, m_name, m_mixFrequency,
                      m_mixChannels, static_cast<int32_t>(info.flags)));
    // The setters change only the configured fields, so these copies stay fixed while the device
    // may be open. For an endpoint of 48000 Hz and 2 channels with settings of 44100 and 6,
    // exclusive mode gives 44100/6 and shared mode 48000/2.
    m_effectiveExclusive = m_exclusive;
    m_effectiveSampleRate = m_exclusive ? m_sampleRate : m_mixFrequency;
    m_effectiveChannels = m_exclusive ? m_channels : m_mixChannels;
    // Kept, so that assignments stored for it stay valid, but it can never play.
    if (m_exclusive && m_channels <= 0)
        LogSystem(lcWarning, Format(_("Exclusive mode of %s has no channel count; set \"Channels\"."), m_name));
}

// Keyed by the device ID instead of the index, so the settings stay with their endpoint when the
// numbering shifts.
std::string TBaseBassWASAPIPhysicalDevice::GetConfigSection() {
    return Format(m_isPlayback ? "WASAPI Playback Device %s" : "WASAPI Record Device %s", m_deviceID);
}

// This cannot move into the constructor: CreateLogicalDevices is pure virtual here, and the
// overrides hand out references to the finished object.
void TBaseBassWASAPIPhysicalDevice::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    CreateLogicalDevices();
}

// The automatic format is allowed in exclusive mode too, so the endpoint may open with other
// values than asked for; OpenOutput therefore reads the real ones back.
uint32_t TBaseBassWASAPIPhysicalDevice::InitFlags() const {
    return sound::WASAPI_AUTOFORMAT | (m_effectiveExclusive ? sound::WASAPI_EXCLUSIVE : 0u);
}

void TBaseBassWASAPIPhysicalDevice::LogSystem(TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(iCategory, iText);
}

// Output.

TBassWASAPIPhysicalPlaybackDevice::TBassWASAPIPhysicalPlaybackDevice(const TInstanceRef& iInstance, int32_t iIndex)
    : TBaseBassWASAPIPhysicalDevice(iInstance, iIndex, true) {}

// After a balanced ReleaseMixer the mixer is already 0 and this does nothing; otherwise the
// endpoint is closed here.
TBassWASAPIPhysicalPlaybackDevice::~TBassWASAPIPhysicalPlaybackDevice() { CloseOutput(); }

void TBassWASAPIPhysicalPlaybackDevice::CreateLogicalDevices() {
    TRef<IPlaybackDeviceList> list = Instance()->GetPlaybackDevices();
    const TRef<TBassWASAPIPhysicalPlaybackDevice> self(this);
    // Pair 0 covers all channels, and the pairs count from 1. Two channels give only pair 0, six
    // give 0 to 3, and five give 0 to 2, where the fifth channel is reached only through pair 0.
    for (int32_t pair = 0; pair <= (m_effectiveChannels > 2 ? m_effectiveChannels / 2 : 0); ++pair) {
        TRef<IPlaybackDevice> device(New<TBassWASAPIPlaybackDevice>(Instance(), self, pair).get());
        if (list) list->Add(TRef<IInterface>(device.get()));
    }
}

sound::HSTREAM TBassWASAPIPhysicalPlaybackDevice::AcquireMixer() {
    // Held during the whole opening, so two first users cannot both open the endpoint.
    TUpdateBracket bracket(this);
    // The use is given back when the opening fails, so that the count stays true and the next
    // request tries again.
    ++m_useCount;
    if (m_mixer == 0) {
        try {
            OpenOutput();
        } catch (...) {
            --m_useCount;
            throw;
        }
    }
    return m_mixer;
}

void TBassWASAPIPhysicalPlaybackDevice::OpenOutput() {
    const bool exclusive = m_effectiveExclusive;
    // Zeros leave the format to the endpoint in shared mode. In exclusive mode a negative setting
    // becomes 0 instead of wrapping to a huge unsigned number.
    const uint32_t frequency = exclusive ? static_cast<uint32_t>(std::max(0, m_effectiveSampleRate)) : 0u;
    const uint32_t channels = exclusive ? static_cast<uint32_t>(std::max(0, m_effectiveChannels)) : 0u;
    // Outside the try block because a failed Init leaves nothing to free.
    CheckBass("BASS_WASAPI_Init",
              sound::WASAPI_Init(m_index, frequency, channels, InitFlags(), Seconds(m_bufferSize),
                                 Seconds(m_updatePeriod), sound::WASAPIPROC_PLAY, this));
    // Entered before the start, so that a loss right after it already finds its logger.
    WasapiLossReport().Add(static_cast<uint32_t>(m_index), Instance()->GetLogger());
    sound::HSTREAM mixer = 0;
    try {
        sound::TWasapiInfo info;
        CheckBass("BASS_WASAPI_GetInfo", sound::WASAPI_GetInfo(info));
        // A different format is only worth a warning: the mixer below is created with the real
        // values, not the expected ones.
        if (static_cast<int32_t>(info.freq) != m_effectiveSampleRate ||
            static_cast<int32_t>(info.chans) != m_effectiveChannels)
            LogSystem(lcWarning, Format("WASAPI device %s using different parameters (%d/%d) than expected (%d/%d)",
                                        m_name, static_cast<int32_t>(info.freq), static_cast<int32_t>(info.chans),
                                        m_effectiveSampleRate, m_effectiveChannels));
        mixer = sound::Mixer_StreamCreate(info.freq, info.chans, kWasapiMixerFlags);
        CheckBass("BASS_Mixer_StreamCreate", mixer != 0);
        // The writer renders the mixer from its first period on, so it plays before the start.
        CheckBass("BASS_WASAPI_PlayChannel", sound::WASAPI_PlayChannel(mixer));
        CheckBass("BASS_WASAPI_Start", sound::WASAPI_Start());
    } catch (...) {
        // Undoes the steps taken so far. m_mixer is still 0 at this point, and the rethrow lets
        // AcquireMixer give its use back.
        if (mixer) sound::StreamFree(mixer);
        sound::WASAPI_Free();
        WasapiLossReport().Remove(static_cast<uint32_t>(m_index));
        throw;
    }
    // Set only after every step has succeeded, so a mixer other than 0 means a running endpoint.
    m_mixer = mixer;
}

void TBassWASAPIPhysicalPlaybackDevice::ReleaseMixer() {
    TUpdateBracket bracket(this);
    if (m_useCount <= 0) throw ELogicError("Assertion failure");
    if (--m_useCount == 0) CloseOutput();
}

void TBassWASAPIPhysicalPlaybackDevice::CloseOutput() {
    if (m_mixer == 0) return;
    const sound::HSTREAM mixer = m_mixer;
    m_mixer = 0;
    // Stop and Free act on the selected endpoint, and another one may have been selected since the
    // opening. If selecting fails, both are skipped, but the mixer and the report entry still go.
    const bool selected = sound::WASAPI_SetDevice(static_cast<uint32_t>(m_index));
    // The output stops before its mixer is freed, so it is not left rendering a stream that is
    // gone.
    if (selected) sound::WASAPI_Stop(true);
    sound::StreamFree(mixer);
    if (selected) sound::WASAPI_Free();
    WasapiLossReport().Remove(static_cast<uint32_t>(m_index));
}

// Input.

TBassWASAPIPhysicalRecordDevice::TBassWASAPIPhysicalRecordDevice(const TInstanceRef& iInstance, int32_t iIndex)
    : TBaseBassWASAPIPhysicalDevice(iInstance, iIndex, false) {}

TBassWASAPIPhysicalRecordDevice::~TBassWASAPIPhysicalRecordDevice() {
    bool open;
    {
        std::lock_guard guard(m_callbacksLock);
        open = !m_callbacks.empty();
        // Emptied before the closing, so a block that still arrives reaches no procedure. The
        // list's lock ends with this scope, before CloseInput.
        m_callbacks.clear();
    }
    if (open) CloseInput();
}

void TBassWASAPIPhysicalRecordDevice::CreateLogicalDevices() {
    TRef<IRecordDeviceList> list = Instance()->GetRecordDevices();
    TRef<IRecordDevice> device(
        New<TBassWASAPIRecordDevice>(Instance(), TRef<TBassWASAPIPhysicalRecordDevice>(this), 0).get());
    if (list) list->Add(TRef<IInterface>(device.get()));
}

void TBassWASAPIPhysicalRecordDevice::StartInput(int32_t iPairIndex, TWASAPIInputProc iProcedure, void* iContext) {
    // This lock keeps StartInput and StopInput apart for the whole call. The list's own lock is
    // dropped between the test for emptiness and the insertion, so it could not do that alone.
    TUpdateBracket bracket(this);
    bool empty;
    {
        std::lock_guard guard(m_callbacksLock);
        empty = m_callbacks.empty();
    }
    if (empty) {
        const bool exclusive = m_effectiveExclusive;
        CheckBass("BASS_WASAPI_Init",
                  sound::WASAPI_Init(m_index, exclusive ? static_cast<uint32_t>(std::max(0, m_effectiveSampleRate)) : 0u,
                                     exclusive ? static_cast<uint32_t>(std::max(0, m_effectiveChannels)) : 0u,
                                     InitFlags(), Seconds(m_bufferSize), Seconds(m_updatePeriod), &InputDispatcher,
                                     this));
        WasapiLossReport().Add(static_cast<uint32_t>(m_index), Instance()->GetLogger());
        // The input runs before the first procedure is in the list; blocks delivered in between
        // find it empty and are dropped.
        if (!sound::WASAPI_Start()) {
            // The error code is fetched first, because freeing the device may replace it.
            const int32_t code = sound::ErrorGetCode();
            sound::WASAPI_Free();
            WasapiLossReport().Remove(static_cast<uint32_t>(m_index));
            throw EBassAudio(Format("%s: %s", "BASS_WASAPI_Start", BassErrorText(code)));
        }
    }
    std::lock_guard guard(m_callbacksLock);
    // Duplicates are not filtered: a procedure registered twice is called twice per block and
    // needs two StopInput calls.
    m_callbacks.push_back(TCallback{iPairIndex, iProcedure, iContext});
}

void TBassWASAPIPhysicalRecordDevice::StopInput(TWASAPIInputProc iProcedure) {
    TUpdateBracket bracket(this);
    bool close = false;
    {
        std::lock_guard guard(m_callbacksLock);
        if (m_callbacks.empty()) throw ELogicError("Assertion failure");
        const auto it = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                                     [&](const TCallback& c) { return c.Procedure == iProcedure; });
        // A procedure that is not registered is ignored as long as others are; only an empty list
        // throws.
        if (it == m_callbacks.end()) return;
        m_callbacks.erase(it);
        close = m_callbacks.empty();
    }
    // Outside the list's lock: the closing waits for the delivery thread, which takes it.
    if (close) CloseInput();
}

int32_t TBassWASAPIPhysicalRecordDevice::CallbackCount() {
    std::lock_guard guard(m_callbacksLock);
    return static_cast<int32_t>(m_callbacks.size());
}

void TBassWASAPIPhysicalRecordDevice::CloseInput() {
    // Selects this endpoint first, as in CloseOutput; if that fails, only the report entry is
    // removed.
    if (sound::WASAPI_SetDevice(static_cast<uint32_t>(m_index))) sound::WASAPI_Free();
    WasapiLossReport().Remove(static_cast<uint32_t>(m_index));
}

uint32_t TBassWASAPIPhysicalRecordDevice::InputDispatcher(void* iBuffer, uint32_t iLength, void* iUser) {
    auto* self = static_cast<TBassWASAPIPhysicalRecordDevice*>(iUser);
    // The lock is held while the procedures run, so they must not call StartInput, StopInput or
    // CallbackCount, which take the same non-recursive mutex. It also means that once StopInput
    // has erased an entry, its procedure is no longer running for it. All entries get the same
    // buffer in order of registration, so a change made by one is seen by the next.
    std::lock_guard guard(self->m_callbacksLock);
    for (const TCallback& callback : self->m_callbacks) callback.Procedure(iBuffer, iLength, callback.Context);
    return iLength;
}

} // namespace kestrova
