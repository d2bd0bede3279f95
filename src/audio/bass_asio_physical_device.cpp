/*
 * Runs one JACK client for all channel groups of a device. The probe opens the driver briefly,
 * computes the groups and creates the logical devices, then closes it again. Later, each mixer or
 * input request takes one use of the shared count; the first opens the driver, and the last to be
 * given back closes it and frees all mixers. The object's lock guards the count, groups and
 * mixers, while a separate input lock guards the callback slots that the delivery threads read.
 * Where both are needed, the object's lock is taken first.
 */
#include "audio/bass_asio_physical_device.h"

#include "audio/bass_asio_playback_device.h"
#include "core/bug_report.h"
#include "core/contracts/audio_device_list.h"
#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/logger.h"
#include "core/debug_trace.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassASIOPhysicalDevice)

namespace {

constexpr const char* kAsioCategory = "bass";

// Where the server's loss is reported: the logger of the instance whose device opened the driver.
struct TAsioLossReport {
    std::mutex lock;
    TRef<ILogger> logger;

    // The handler is installed once per process and captures this object's address, so the object
    // has to live as long as the handler may be called. Later calls only swap the logger; the
    // device that opened its driver last decides where a loss is reported.
    void Set(TRef<ILogger> iLogger) {
        static std::once_flag installed;
        std::call_once(installed, [this] {
            sound::ASIO_SetLostHandler([this](const std::string& server, const std::string& reason) {
                // The reference is copied under the lock and used after it is released. A slow
                // logger then does not block Set, and the logger stays alive during the call even
                // if Set replaces it.
                TRef<ILogger> current;
                {
                    std::lock_guard guard(lock);
                    current = logger;
                }
                if (current) current->SystemLog(lcError, Format(_("JACK server %s stopped: %s"), server, reason));
            });
        });
        std::lock_guard guard(lock);
        logger = std::move(iLogger);
    }
};

// The static local gives the installed handler one fixed address to point at for the rest of the
// run.
TAsioLossReport& AsioLossReport() {
    static TAsioLossReport report;
    return report;
}

// The group size at a channel of a per-channel list; 0 outside it.
int32_t AsioGroupSizeAt(const std::vector<int32_t>& iGroups, int32_t iChannel) {
    if (iChannel < 0 || static_cast<size_t>(iChannel) >= iGroups.size()) return 0;
    return iGroups[static_cast<size_t>(iChannel)];
}

std::string AsioSection(int32_t iIndex) { return Format("ASIO Device %d", iIndex); }

// Gives a use back unless the request that took it succeeded.
class TAsioUseGuard {
public:
    explicit TAsioUseGuard(IBassASIOPhysicalDevice& iDevice) : m_device(iDevice) {}
    ~TAsioUseGuard() {
        if (!m_kept) m_device.ReleaseDevice();
    }
    TAsioUseGuard(const TAsioUseGuard&) = delete;
    TAsioUseGuard& operator=(const TAsioUseGuard&) = delete;
    void Keep() { m_kept = true; }

private:
    IBassASIOPhysicalDevice& m_device;
    bool m_kept = false;
};

} // namespace

// The driver call has already run when this function is entered, and its error code is fetched
// only here. Another driver call placed between the two could replace the code being reported.
void CheckASIO(const std::string& iLabel, bool iSuccess) {
    if (!iSuccess) throw EBassAudio(Format("%s: %s", iLabel, BassErrorText(sound::ASIO_ErrorGetCode())));
}

// Sizes 4,0,2,0 give 4,0,0,0: channel 2 first starts a group of 2, then channel 0 takes all four
// and clears it. Sizes 3,0,2,0 give 3,0,0,0, which leaves channel 3 in no group, because its
// master at channel 2 was swallowed. Zero and negative sizes start nothing.
std::vector<int32_t> ComputeASIOChannelGroups(const std::vector<int32_t>& iConfigured) {
    const auto count = static_cast<int32_t>(iConfigured.size());
    std::vector<int32_t> groups(iConfigured.size(), 0);
    for (int32_t c = count - 1; c >= 0; --c) {
        // The cut keeps the inner loop inside the vector: of three channels sized 2,0,2, the last
        // one gets min(1, 2) = 1.
        const int32_t size = std::min(count - c, iConfigured[static_cast<size_t>(c)]);
        if (size <= 0) continue;
        groups[static_cast<size_t>(c)] = size;
        for (int32_t k = c + 1; k < c + size; ++k) groups[static_cast<size_t>(k)] = 0;
    }
    return groups;
}

TBassASIOPhysicalDevice::TBassASIOPhysicalDevice(const TInstanceRef& iInstance, int32_t iIndex)
    : TUpdateObject(iInstance), m_index(iIndex) {
    m_options.Include(badoSampleFloat);
}

TBassASIOPhysicalDevice::~TBassASIOPhysicalDevice() {
    // Closing the driver here ends the callbacks before the slots and mixers they use are
    // destroyed with the object.
    if (m_useCount > 0) CloseDriver();
}

void TBassASIOPhysicalDevice::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // The probe hands counted references to this object to the logical devices, so it runs after
    // construction and not from within the constructor.
    Probe();
}

void TBassASIOPhysicalDevice::LogSystem(TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(iCategory, iText);
}

// Reads the settings, then opens the driver just long enough to learn its channels. Errors end in
// the log and not with the caller, so whatever was filled in before the error stays: if naming the
// second output group fails, the device of the first is already in the playback list. Group lists
// that were not reached stay empty, and their size getters answer 0.
void TBassASIOPhysicalDevice::Probe() {
    const std::string section = AsioSection(m_index);
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        m_samplerate = config->ReadInteger(kAsioCategory, section, "Samplerate", 44100);
        m_bufferSize = config->ReadInteger(kAsioCategory, section, "BufferSize", 0);
        TBassASIODeviceOptions options;
        for (size_t i = 0; i < EnumCount<TBassASIODeviceOption>(); ++i) {
            const auto option = static_cast<TBassASIODeviceOption>(i);
            if (config->ReadOnOff(kAsioCategory, section, GetEnumNameWithoutPrefix(option), option == badoSampleFloat))
                options.Include(option);
        }
        // The set read from the configuration replaces the constructor's default as a whole, so
        // floating point can be switched off there. Without a configuration the default stands.
        m_options = options;
    }
    sound::TAsioDeviceInfo deviceInfo;
    if (m_options.Contains(badoIgnoreDevice)) {
        // An ignored device only gets a name; its driver is not opened and it has no groups. The
        // sign test comes first because a negative index would turn into a huge one in the cast.
        const bool known = m_index >= 0 && sound::ASIO_GetDeviceInfo(static_cast<uint32_t>(m_index), deviceInfo);
        m_name = (known ? deviceInfo.name : std::string("?")) + " " + _("(ignored)");
        return;
    }
    try {
        CheckASIO("BASS_ASIO_GetDeviceInfo()",
                  m_index >= 0 && sound::ASIO_GetDeviceInfo(static_cast<uint32_t>(m_index), deviceInfo));
        m_name = deviceInfo.name;
        m_driver = deviceInfo.driver;
        DebugTrace(Format("Trying physical ASIO device: %s, %s", m_name, m_driver));
        CheckASIO("BASS_ASIO_Init", sound::ASIO_Init(m_index, sound::ASIO_THREAD));
        // Declared after the successful ASIO_Init, so a failed one is not freed, while every later
        // way out of the block, including an exception, closes the client. AcquireDevice opens it
        // again for the first real user.
        struct TFreeAtEnd {
            ~TFreeAtEnd() { sound::ASIO_Free(); }
        } freeAtEnd;
        CheckASIO("BASS_ASIO_GetInfo", sound::ASIO_GetInfo(m_info));
        DebugTrace(Format("Found physical ASIO device: %s, %d outputs, %d inputs", m_name,
                          static_cast<int32_t>(m_info.outputs), static_cast<int32_t>(m_info.inputs)));
        m_serverRate = static_cast<int32_t>(m_info.rate);
        NoteServerRate(m_serverRate);
        m_outputMixers.assign(m_info.outputs, 0);
        // There is one slot per input channel, not per group, so a master channel number indexes
        // it directly. Owner lets the static InputAdapter find the input lock from the bare slot
        // pointer it receives.
        m_inputCallbacks = std::vector<TInputSlot>(m_info.inputs);
        for (TInputSlot& slot : m_inputCallbacks) slot.Owner = this;
        TRef<IConfiguration> config = Instance()->GetConfig();
        auto configured = [&](const char* key, uint32_t count) {
            std::vector<int32_t> sizes(count);
            for (uint32_t c = 0; c < count; ++c) {
                // Unconfigured channels pair up: five channels give 2,0,2,0,2, and the group
                // computation cuts the last to a single channel.
                const int32_t standard = c % 2 == 0 ? 2 : 0;
                sizes[c] = config ? config->ReadInteger(kAsioCategory, section, Format(key, static_cast<int32_t>(c)), standard)
                                  : standard;
            }
            return sizes;
        };
        m_configuredOutputGroupSizes = configured("OutputChannelGroupSize%d", m_info.outputs);
        m_configuredInputGroupSizes = configured("InputChannelGroupSize%d", m_info.inputs);
        m_outputGroups = ComputeASIOChannelGroups(m_configuredOutputGroupSizes);
        m_inputGroups = ComputeASIOChannelGroups(m_configuredInputGroupSizes);
        for (size_t c = 0; c < m_outputGroups.size(); ++c)
            DebugTrace(Format("Output group size for channel %d is %d", static_cast<int32_t>(c), m_outputGroups[c]));
        for (size_t c = 0; c < m_inputGroups.size(); ++c)
            DebugTrace(Format("Input group size for channel %d is %d", static_cast<int32_t>(c), m_inputGroups[c]));
        // This has to come last: it needs the groups, reads channel names from the still open
        // driver, and creates record devices whose constructor reads the server rate, input group
        // size and options from this object.
        CreateLogicalDevices();
    } catch (const std::exception& e) {
        LogSystem(lcError, Format(_("Error initializing ASIO device %d: %s"), m_index, std::string(e.what())));
        SaveDebugBugReport(Instance());
    }
}

void TBassASIOPhysicalDevice::CreateLogicalDevices() {
    // Each logical device keeps this reference, so the physical device lives at least as long as
    // any of them.
    const TRef<TBassASIOPhysicalDevice> self(this);
    auto groupName = [](bool input, int32_t channel, int32_t size) {
        std::string name;
        for (int32_t k = channel; k < channel + size; ++k) {
            sound::TAsioChannelInfo info;
            CheckASIO("BASS_ASIO_ChannelGetInfo", sound::ASIO_ChannelGetInfo(input, static_cast<uint32_t>(k), info));
            // A group is named after all its channels, so two channels called a and b give "a +
            // b".
            name += (name.empty() ? "" : " + ") + info.name;
        }
        DebugTrace(name);
        return name;
    };
    TRef<IPlaybackDeviceList> playback = Instance()->GetPlaybackDevices();
    for (size_t c = 0; c < m_outputGroups.size(); ++c) {
        const int32_t size = m_outputGroups[c];
        if (size <= 0) continue;
        const std::string name = groupName(false, static_cast<int32_t>(c), size);
        TRef<IPlaybackDevice> device(New<TBassASIOPlaybackDevice>(Instance(), self, static_cast<int32_t>(c), name).get());
        if (playback) playback->Add(TRef<IInterface>(device.get()));
    }
    TRef<IRecordDeviceList> record = Instance()->GetRecordDevices();
    for (size_t c = 0; c < m_inputGroups.size(); ++c) {
        const int32_t size = m_inputGroups[c];
        if (size <= 0) continue;
        const std::string name = groupName(true, static_cast<int32_t>(c), size);
        TRef<IRecordDevice> device(New<TBassASIORecordDevice>(Instance(), self, static_cast<int32_t>(c), name).get());
        if (record) record->Add(TRef<IInterface>(device.get()));
    }
}

void TBassASIOPhysicalDevice::NoteServerRate(int32_t iRate) {
    // Only the last reported rate is remembered. With "Samplerate" 44100, a server at 48000 is
    // logged once however many groups are set up; a change to 96000 is logged, and a return to
    // 48000 is logged again.
    if (iRate <= 0 || iRate == m_samplerate || iRate == m_notedRate) return;
    m_notedRate = iRate;
    LogSystem(lcInfo, Format(_("JACK server %s runs at %d Hz; \"Samplerate\" %d is not used"), sound::ASIO_ServerName(),
                             iRate, m_samplerate));
}

int32_t TBassASIOPhysicalDevice::GetOutputGroupSize(int32_t iChannel) {
    TReadBracket bracket(this);
    return AsioGroupSizeAt(m_outputGroups, iChannel);
}

int32_t TBassASIOPhysicalDevice::GetInputGroupSize(int32_t iChannel) {
    TReadBracket bracket(this);
    return AsioGroupSizeAt(m_inputGroups, iChannel);
}

uint32_t TBassASIOPhysicalDevice::OutputMixer(int32_t iChannel) {
    TReadBracket bracket(this);
    if (iChannel < 0 || static_cast<size_t>(iChannel) >= m_outputMixers.size()) return 0;
    return m_outputMixers[static_cast<size_t>(iChannel)];
}

// AcquireOutputMixer and StartInput call this with their own update bracket open, so the bracket
// must allow nesting. The count rises only after ASIO_Init succeeded; a throw leaves it at 0, and
// the next caller tries to open the driver again. A changed thread option takes effect at the next
// opening, not for a running client.
void TBassASIOPhysicalDevice::AcquireDevice() {
    TUpdateBracket bracket(this);
    DebugTrace(Format("Acquire, UseCount=%d", m_useCount));
    if (m_useCount == 0) {
        CheckASIO("BASS_ASIO_Init",
                  sound::ASIO_Init(m_index, m_options.Contains(badoSeparateThread) ? sound::ASIO_THREAD : 0u));
        AsioLossReport().Set(Instance()->GetLogger());
    }
    ++m_useCount;
}

void TBassASIOPhysicalDevice::ReleaseDevice() {
    TUpdateBracket bracket(this);
    DebugTrace(Format("Release, UseCount=%d", m_useCount));
    if (m_useCount <= 0) throw ELogicError("Assertion failure");
    // With two users the count goes from 2 to 1 and the driver stays open; the second release
    // brings it to 0 and closes it.
    if (--m_useCount == 0) CloseDriver();
}

// The order matters: the client is freed first, since JACK's thread pulls the mixers until then.
// Slots are reset in place and not removed, because their addresses were given to the driver as
// user data.
void TBassASIOPhysicalDevice::CloseDriver() {
    if (sound::ASIO_SetDevice(static_cast<uint32_t>(m_index))) sound::ASIO_Free();
    // The client is closed: no callback reads the mixers any more.
    for (uint32_t& mixer : m_outputMixers) {
        if (mixer) sound::StreamFree(mixer);
        mixer = 0;
    }
    std::lock_guard guard(m_inputLock);
    for (TInputSlot& slot : m_inputCallbacks) {
        slot.Callback = {};
        slot.Users = 0;
    }
}

void TBassASIOPhysicalDevice::CheckChannel(int32_t iChannel, int32_t iCount) {
    if (iChannel < 0 || iChannel >= iCount) throw Exception(_("Invalid channel."));
}

uint32_t TBassASIOPhysicalDevice::AsioFormat() const {
    return m_options.Contains(badoSampleFloat) ? sound::ASIO_FORMAT_FLOAT : sound::ASIO_FORMAT_16BIT;
}

uint32_t TBassASIOPhysicalDevice::AcquireOutputMixer(int32_t iChannel) {
    TUpdateBracket bracket(this);
    CheckChannel(iChannel, static_cast<int32_t>(m_outputGroups.size()));
    const int32_t size = m_outputGroups[static_cast<size_t>(iChannel)];
    if (size <= 0) throw Exception(Format(_("Channel %d is not a master channel"), iChannel));
    // The use is taken before the set-up, which needs an open driver. If the set-up throws, the
    // guard gives the use back, and for a sole user that closes the driver again. A second user of
    // the group skips the set-up and gets the same mixer handle.
    AcquireDevice();
    TAsioUseGuard use(*this);
    if (m_outputMixers[static_cast<size_t>(iChannel)] == 0) SetupOutputGroup(iChannel, size);
    use.Keep();
    return m_outputMixers[static_cast<size_t>(iChannel)];
}

void TBassASIOPhysicalDevice::SetupOutputGroup(int32_t iChannel, int32_t iSize) {
    DebugTrace(Format("Creating mixer for channel %d of %s", iChannel, m_name));
    CheckASIO("BASS_ASIO_SetDevice", sound::ASIO_SetDevice(static_cast<uint32_t>(m_index)));
    const uint32_t format = AsioFormat();
    const uint32_t flag = format == sound::ASIO_FORMAT_FLOAT ? sound::SAMPLE_FLOAT : 0u;
    // The server's rate, whatever "Samplerate" says: sources at other rates are resampled into
    // the mixer.
    sound::TAsioInfo info;
    CheckASIO("BASS_ASIO_GetInfo", sound::ASIO_GetInfo(info));
    m_serverRate = static_cast<int32_t>(info.rate);
    NoteServerRate(m_serverRate);
    // The mixer matches the group in channel count, rate and sample format. MIXER_NONSTOP keeps it
    // delivering data while no source is plugged in, and STREAM_DECODE makes it a stream that is
    // pulled from and not played by itself.
    const sound::HSTREAM mixer = sound::Mixer_StreamCreate(info.rate, static_cast<uint32_t>(iSize),
                                                           flag | sound::MIXER_NONSTOP | sound::STREAM_DECODE);
    CheckBass("BASS_Mixer_StreamCreate", mixer != 0);
    const auto channel = static_cast<uint32_t>(iChannel);
    try {
        // Stop and Start act on the whole client, not on one channel, so groups already running
        // pause while this one is wired up.
        CheckASIO("BASS_ASIO_Stop", sound::ASIO_Stop());
        // The layer's mixer procedure: JACK's thread pulls the mixer without a handle lookup,
        // which would take the handle table's lock there.
        CheckASIO(Format("BASS_ASIO_ChannelEnable(%d)", iChannel),
                  sound::ASIO_ChannelEnable(false, channel, &sound::ASIO_MixerProc, reinterpret_cast<void*>(uintptr_t{mixer})));
        // The master is enabled and the others are joined to it: a group of 2 at channel 2 enables
        // 2 and joins 3.
        for (int32_t i = 1; i < iSize; ++i)
            CheckASIO(Format("BASS_ASIO_ChannelJoin(%d)", iChannel + i),
                      sound::ASIO_ChannelJoin(false, channel + static_cast<uint32_t>(i), iChannel));
        CheckASIO("BASS_ASIO_ChannelSetFormat", sound::ASIO_ChannelSetFormat(false, channel, format));
        CheckASIO("BASS_ASIO_SetRate", sound::ASIO_ChannelSetRate(false, channel, static_cast<double>(info.rate)));
        CheckASIO("BASS_ASIO_ChannelReset", sound::ASIO_ChannelReset(false, iChannel, sound::ASIO_RESET_PAUSE));
        // A decoding mixer is pulled, not played: the layer answers that it is one, as expected.
        sound::ChannelPlay(mixer, false);
        // A negative configured length is passed as 0; cast directly, it would become a huge
        // unsigned value.
        CheckASIO("BASS_ASIO_Start", sound::ASIO_Start(static_cast<uint32_t>(std::max(0, m_bufferSize)), 0));
    } catch (...) {
        // The group goes out again, so that the freed mixer is never pulled.
        sound::ASIO_ChannelEnable(false, channel, nullptr, nullptr);
        sound::StreamFree(mixer);
        throw;
    }
    // Stored only once everything has succeeded, so after a failure the entry is still 0 and the
    // next request sets the group up anew.
    m_outputMixers[static_cast<size_t>(iChannel)] = mixer;
}

// Gives back one use of the driver but leaves the mixer in place. With one user each on groups 0
// and 2, releasing group 0 takes the count from 2 to 1; its mixer stays and is handed out again on
// the next request. Mixers are freed only when the driver closes.
void TBassASIOPhysicalDevice::ReleaseOutputMixer(int32_t iChannel) {
    TUpdateBracket bracket(this);
    CheckChannel(iChannel, static_cast<int32_t>(m_outputMixers.size()));
    if (m_outputMixers[static_cast<size_t>(iChannel)] == 0) throw ELogicError("Assertion failure");
    ReleaseDevice();
}

// A group has one callback, and the latest caller's replaces the one before. It is stored before
// the set-up because blocks may arrive as soon as the driver starts, and the user is counted only
// after the set-up succeeded. The input lock covers just the slot changes, so delivery threads are
// not held up during the driver calls.
void TBassASIOPhysicalDevice::StartInput(int32_t iChannel, TBassASIOInputCallback iCallback) {
    TUpdateBracket bracket(this);
    CheckChannel(iChannel, static_cast<int32_t>(m_inputGroups.size()));
    const int32_t size = m_inputGroups[static_cast<size_t>(iChannel)];
    if (size <= 0) throw Exception(Format(_("Channel %d is not a master channel"), iChannel));
    AcquireDevice();
    TAsioUseGuard use(*this);
    TInputSlot& slot = m_inputCallbacks[static_cast<size_t>(iChannel)];
    TBassASIOInputCallback previous;
    {
        std::lock_guard guard(m_inputLock);
        previous = slot.Callback;
        slot.Callback = iCallback;
    }
    try {
        SetupInputGroup(iChannel, size);
    } catch (...) {
        std::lock_guard guard(m_inputLock);
        // An earlier user of the same group gets its procedure back when the new set-up fails.
        slot.Callback = previous;
        throw;
    }
    {
        std::lock_guard guard(m_inputLock);
        ++slot.Users;
    }
    use.Keep();
}

void TBassASIOPhysicalDevice::SetupInputGroup(int32_t iChannel, int32_t iSize) {
    DebugTrace(Format("Starting ASIO recording on channel %d of %s", iChannel, m_name));
    const auto channel = static_cast<uint32_t>(iChannel);
    CheckASIO("BASS_ASIO_Stop", sound::ASIO_Stop());
    // The driver keeps the slot's address and not the callback itself, so StartInput and StopInput
    // can change the callback without enabling the channel again.
    CheckASIO(Format("BASS_ASIO_ChannelEnable(%d)", iChannel),
              sound::ASIO_ChannelEnable(true, channel, &InputAdapter, &m_inputCallbacks[channel]));
    for (int32_t i = 1; i < iSize; ++i)
        CheckASIO(Format("BASS_ASIO_ChannelJoin(%d)", iChannel + i),
                  sound::ASIO_ChannelJoin(true, channel + static_cast<uint32_t>(i), iChannel));
    CheckASIO("BASS_ASIO_ChannelSetFormat", sound::ASIO_ChannelSetFormat(true, channel, AsioFormat()));
    sound::TAsioInfo info;
    CheckASIO("BASS_ASIO_GetInfo", sound::ASIO_GetInfo(info));
    m_serverRate = static_cast<int32_t>(info.rate);
    NoteServerRate(m_serverRate);
    CheckASIO("BASS_ASIO_SetRate", sound::ASIO_ChannelSetRate(true, channel, static_cast<double>(info.rate)));
    CheckASIO("BASS_ASIO_Start", sound::ASIO_Start(static_cast<uint32_t>(std::max(0, m_bufferSize)), 0));
}

// Because InputAdapter holds the input lock for the whole call of the procedure, taking it here
// waits for a block in progress. Once the last user's callback is cleared, its context is not used
// again. The channel itself stays enabled until the driver closes.
void TBassASIOPhysicalDevice::StopInput(int32_t iChannel) {
    TUpdateBracket bracket(this);
    CheckChannel(iChannel, static_cast<int32_t>(m_inputCallbacks.size()));
    {
        // The last user's procedure is called no more: its owner may go right after.
        std::lock_guard guard(m_inputLock);
        TInputSlot& slot = m_inputCallbacks[static_cast<size_t>(iChannel)];
        if (slot.Users > 0 && --slot.Users == 0) slot.Callback = {};
    }
    ReleaseDevice();
}

// The input lock is shared by all slots, so the procedures of different groups run one at a time.
// A procedure must not call back into this device: StartInput and StopInput take the same
// non-recursive mutex, and even a plain getter could deadlock with a StopInput that holds the
// object's lock and waits for this one.
uint32_t TBassASIOPhysicalDevice::InputAdapter(bool iInput, uint32_t iChannel, void* iBuffer, uint32_t iLength,
                                               void* iUser) {
    auto* slot = static_cast<TInputSlot*>(iUser);
    // On the group's delivery thread, never on JACK's: the procedure may take its own locks.
    std::lock_guard guard(slot->Owner->m_inputLock);
    // Blocks that arrive after the last user stopped are reported as taken in full and thereby
    // dropped.
    if (!slot->Callback.Proc) return iLength;
    return slot->Callback.Proc(iInput, iChannel, iBuffer, iLength, slot->Callback.Context);
}

} // namespace kestrova
