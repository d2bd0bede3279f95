/*
 * Builds one decoding mixer and hangs the rest on it: sources, microphone and line input feed it,
 * DSP plugins and a level meter work on it, and the connection list and a splitter for local
 * monitoring read it. Construction sets this up in a fixed order and registers for messages last;
 * destruction stops the messages first and frees the mixer after its readers. At run time control
 * comes through the setters or as messages. A device change only sets change bits, and
 * IncUpdateState rebuilds the affected input or output from them. Item starts and titles reach the
 * connections through the list.
 */
#include "audio/streaming/bass_streaming_encoder.h"

#include "audio/bass_http_shared_stream.h"
#include "audio/bass_multi_audio_source.h"
#include "audio/bass_record_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/contracts/remote_controller.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/message_queue.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/mixer.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TEncoderConnectionList)
KESTROVA_CLASS_IMPL(TBassStreamingEncoder)

// --- Option helpers

std::string EncoderOptionToStr(TEncoderOption iOption) { return GetEnumNameWithoutPrefix(iOption); }

std::string EncoderOptionCaption(TEncoderOption iOption) { return EnumCaption(iOption); }

// The result starts empty and gains each option whose own on/off entry reads as on; iDefault
// supplies the value per option, not for the set as a whole.
TEncoderOptions ReadEncoderOptions(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                                   TEncoderOptions iDefault) {
    TEncoderOptions options;
    for (size_t i = 0; i < EnumCount<TEncoderOption>(); ++i) {
        const auto option = static_cast<TEncoderOption>(i);
        if (iConfig.ReadOnOff(iCategory, iSection, EncoderOptionToStr(option), iDefault.Contains(option)))
            options.Include(option);
    }
    return options;
}

// Options that are off are written too, so that a later read finds an entry for them and does not
// fall back to its default.
void WriteEncoderOptions(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                         TEncoderOptions iOptions) {
    for (size_t i = 0; i < EnumCount<TEncoderOption>(); ++i) {
        const auto option = static_cast<TEncoderOption>(i);
        iConfig.WriteOnOff(iCategory, iSection, EncoderOptionToStr(option), iOptions.Contains(option));
    }
}

// --- Connection list

TRef<IEncoderConnection> TEncoderConnectionList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IEncoderConnection>(GetListItem(iIndex));
}

sound::HSTREAM TEncoderConnectionList::GetEncoderStream() { return LockedGet(m_encoderStream); }

void TEncoderConnectionList::SetEncoderStream(sound::HSTREAM iValue) {
    TUpdateBracket bracket(this);
    // Setting the same stream again must not reach the connections, since a new stream can make a
    // running one stop and connect again.
    if (iValue == m_encoderStream) return;
    // Kept for connections inserted later, which get it in ItemInserted.
    m_encoderStream = iValue;
    for (int32_t i = 0; i < Count(); ++i) SupportsOrRaise<IEncoderConnection>(ItemAt(i))->SetEncoderStream(iValue);
}

void TEncoderConnectionList::SetStreamTitle(const std::string& iTitle, bool iImmediately) {
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i)
        SupportsOrRaise<IEncoderConnection>(ItemAt(i))->SetStreamTitle(iTitle, iImmediately);
}

void TEncoderConnectionList::ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {
    TReadBracket bracket(this);
    for (int32_t i = 0; i < Count(); ++i) SupportsOrRaise<IEncoderConnection>(ItemAt(i))->ItemStarted(iItem, iRegion);
}

void TEncoderConnectionList::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    // The mix first: a kind that starts its target at once when activated reads it then.
    SupportsOrRaise<IEncoderConnection>(item)->SetEncoderStream(m_encoderStream);
    TConfigObjectList::ItemInserted(item, metadata, index);
}

// --- Encoder

TBassStreamingEncoder::TBassStreamingEncoder(const TInstanceRef& iInstance) : TBaseBassMixPlaybackDevice(iInstance) {
    SetChangeMessage("ENCODER_CHANGE");
}

void TBassStreamingEncoder::AfterConstruction() {
    TBaseBassMixPlaybackDevice::AfterConstruction();
    // The list and the plugins share the encoder's mutex, so encoder methods can call into them
    // while holding their own bracket without a second lock whose order would matter.
    const TRef<IMutex> lock(Mutex());
    m_connections = NewWithSharedLock<TEncoderConnectionList>(lock, Instance());
    m_dspPlugins = NewWithSharedLock<TBassDSPPluginList>(lock, Instance());
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (config) {
        // Read before the mixer is created, because its rate is fixed from this value; without a
        // configuration the member's initial 44100 stays.
        m_sampleRate = config->ReadInteger(ccEncoder, "General", "SampleRate", 44100);
        m_options = ReadEncoderOptions(*config, ccEncoder, "Options", {});
    }
    const TRef<IStrings> regions = Instance()->GetRegions();
    // At least one pair, even without regions, and at most 255. Three regions give 3 pairs and a
    // mixer of 6 channels; none gives 2 channels; 300 are cut to 255 pairs, 510 channels.
    m_pairCount = std::clamp(regions ? regions->GetCount() : 0, 1, 255);
    // As a decoding channel the mixer has no output of its own and advances when its readers pull
    // data. NONSTOP keeps it delivering silence while no source plays, so the readers do not run
    // into an end between items.
    m_mixer = sound::Mixer_StreamCreate(static_cast<uint32_t>(m_sampleRate), static_cast<uint32_t>(2 * m_pairCount),
                                        sound::STREAM_DECODE | sound::MIXER_NONSTOP | sound::SAMPLE_FLOAT);
    if (m_mixer == 0)
        throw Exception(Format(_("Error creating BASS mixer channel: %s"), BassErrorText(sound::ErrorGetCode())));
    AttachLevelDSP(m_mixer, m_levelData, -999);
    // The list's stream is still 0 while the connections load; the next call hands the mixer to
    // those already in the list.
    if (config) m_connections->LoadConfig(ccEncoder, "Connection%d");
    m_connections->SetEncoderStream(m_mixer);
    if (config) m_dspPlugins->LoadConfig(ccEncoder, "");
    m_dspPlugins->Attach(m_mixer);
    sound::ChannelPlay(m_mixer, true);
    // A split stream gives monitoring its own copy of the mix, so its volume and reading do not
    // touch what the connections get. The null channel map keeps the mixer's channels as they are.
    m_splitter = sound::Split_StreamCreate(m_mixer, sound::STREAM_DECODE, nullptr);
    sound::ChannelPlay(m_splitter, true);
    {
        // One bracket spans the three setups, as they write members that the setters and
        // IncUpdateState also use.
        TUpdateBracket bracket(this);
        SetupLocalOutput();
        SetupInput("Encoder_Mic", m_micDevice, m_micLocker, m_micInputEnabled);
        SetupInput("Encoder_Line", m_lineDevice, m_lineLocker, m_lineInputEnabled);
    }
    // Last, because a message may arrive from here on and HandleMessage uses m_connections for an
    // item start without checking it.
    ObserveAll(true);
}

void TBassStreamingEncoder::BeforeDestruction() {
    MarkClosed();
    // Has to run while m_connections is still set: ObserveAll collects the objects from the
    // current members and would otherwise leave the list with a stale observer.
    ObserveAll(false);
    if (m_dspPlugins) m_dspPlugins->Detach();
    if (m_connections) {
        // Connections someone else still holds stop pulling a mix that is about to go.
        m_connections->SetEncoderStream(0);
        m_connections = nullptr;
    }
    // The inputs let go of their client streams while the mixer these are plugged into still
    // exists.
    m_micLocker = nullptr;
    m_lineLocker = nullptr;
    // The splitter reads from the mixer, so it is freed before its source.
    if (m_splitter) sound::StreamFree(m_splitter);
    if (m_mixer) sound::StreamFree(m_mixer);
    m_splitter = m_mixer = 0;
    m_outputMixer = nullptr;
    m_outputDevice = nullptr;
    TBaseBassMixPlaybackDevice::BeforeDestruction();
}

void TBassStreamingEncoder::ObserveAll(bool iObserve) {
    // A repeated call with the same value does nothing, so observers are neither added twice nor
    // removed twice.
    if (iObserve == m_observing) return;
    m_observing = iObserve;
    const TMessageHandle handle = GetMessageHandle();
    std::vector<TRef<IObservable>> observed;
    observed.push_back(Supports<IObservable>(TRef<IInterface>(Instance().get())));
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
        observed.push_back(Supports<IObservable>(TRef<IInterface>(remotes.get())));
    if (TRef<ILogger> logger = Instance()->GetLogger())
        observed.push_back(Supports<IObservable>(TRef<IInterface>(logger.get())));
    if (TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig())
        observed.push_back(TRef<IObservable>(devices.get()));
    if (m_connections) observed.push_back(TRef<IObservable>(static_cast<IUpdateObject*>(m_connections.get())));
    // An object that does not support IObservable leaves a null entry, which is skipped.
    for (const TRef<IObservable>& object : observed)
        if (object) {
            if (iObserve) object->AddObserver(handle);
            else object->RemoveObserver(handle);
        }
}

std::unique_ptr<TMessageQueue> TBassStreamingEncoder::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

std::string TBassStreamingEncoder::GetDisplayName() { return _("Encoder"); }

TRef<IBassSharedStream> TBassStreamingEncoder::GetNetworkStream(const std::string& iURL) {
    // A stream of its own for every source: the encoder's sources never share a connection
    // with the players'.
    return TRef<IBassSharedStream>(New<TBassHTTPSharedStream>(Instance(), iURL).get());
}

TRef<IAudioSource> TBassStreamingEncoder::BuildMultiRegionSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                                                 bool iFailsafe) {
    TBassMultiAudioSource::TMixOutput output;
    output.Mixer = GetMixer();
    output.Speakers = 0;
    output.StreamFlags = GetSourceFlags(iItem);
    output.MultiRegion = true;
    output.Failsafe = iFailsafe;
    // One source serves every region, so the whole set is passed instead of a single region.
    TRegions all;
    all.set();
    return TRef<IAudioSource>(New<TBassMultiAudioSource>(Instance(), iItem, iItems, all, output).get());
}

uint32_t TBassStreamingEncoder::GetChannel() {
    TUpdateBracket bracket(this);
    return m_mixer;
}

// Switching only changes the volume and leaves the stream plugged in, so no device is reopened.
// Without a locker just the flag is kept, and SetupInput applies it when an input is opened.
void TBassStreamingEncoder::SetMicInputEnabled(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_micInputEnabled) return;
    m_micInputEnabled = iValue;
    if (m_micLocker) sound::ChannelSetAttribute(m_micLocker->GetClientStream(), sound::ATTRIB_VOL, iValue ? 1.0f : 0.0f);
    AddChangeFlags(cdEncGeneral);
}

// Works as the microphone switch does, on the line input's own stream and flag.
void TBassStreamingEncoder::SetLineInputEnabled(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_lineInputEnabled) return;
    m_lineInputEnabled = iValue;
    if (m_lineLocker)
        sound::ChannelSetAttribute(m_lineLocker->GetClientStream(), sound::ATTRIB_VOL, iValue ? 1.0f : 0.0f);
    AddChangeFlags(cdEncGeneral);
}

void TBassStreamingEncoder::SetLocalOutputEnabled(bool iValue) {
    TUpdateBracket bracket(this);
    if (iValue == m_localOutputEnabled) return;
    m_localOutputEnabled = iValue;
    // On the local output's input only: the mix itself is what every connection reads.
    sound::ChannelSetAttribute(m_splitter, sound::ATTRIB_VOL, iValue ? 1.0f : 0.0f);
    AddChangeFlags(cdEncGeneral);
}

void TBassStreamingEncoder::Connect(bool /*iAsync*/) {
    TUpdateBracket bracket(this);
    // Connecting twice would activate the list again and report a state change that did not
    // happen.
    if (m_state != esDisconnected) return;
    m_connections->SetActive(true);
    // Means that the connections were switched on, not that a server has answered: a Shoutcast
    // connection logs in later on its own thread.
    m_state = esConnected;
    AddChangeFlags(cdEncState);
}

void TBassStreamingEncoder::Disconnect() {
    TUpdateBracket bracket(this);
    if (m_state != esConnected) return;
    m_connections->SetActive(false);
    m_state = esDisconnected;
    AddChangeFlags(cdEncState);
}

TRef<IEncoderConnectionList> TBassStreamingEncoder::GetConnections() {
    TReadBracket bracket(this);
    return TRef<IEncoderConnectionList>(m_connections.get());
}

TRef<IBassDSPPluginList> TBassStreamingEncoder::GetDSPPlugins() {
    TReadBracket bracket(this);
    return TRef<IBassDSPPluginList>(m_dspPlugins.get());
}

// Sums over the connections: two with 120 and 30 listeners give 150, an empty list gives 0.
int32_t TBassStreamingEncoder::GetListeners() {
    TReadBracket bracket(this);
    int32_t listeners = 0;
    for (int32_t i = 0; i < m_connections->GetCount(); ++i) listeners += m_connections->GetItem(i)->GetListeners();
    return listeners;
}

bool TBassStreamingEncoder::GetLevels(TLevelArray& oLevels) {
    // The caller's array is resized to the metered channels, so its former size does not matter.
    oLevels.resize(static_cast<size_t>(m_levelData.ChannelCount));
    for (int32_t i = 0; i < m_levelData.ChannelCount; ++i) oLevels[static_cast<size_t>(i)] = m_levelData.Level(i);
    return true;
}

void TBassStreamingEncoder::SetupLocalOutput() {
    TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    TRef<IPlaybackDevice> assigned = devices ? devices->GetPlaybackDevice("Encoder") : nullptr;
    TRef<IBassMixPlaybackDevice> device = Supports<IBassMixPlaybackDevice>(TRef<IInterface>(assigned.get()));
    // m_outputSetUp tells the first run apart. With no device assigned, both references are null
    // and equal, and without the flag the splitter would never be plugged in anywhere.
    if (m_outputSetUp && device == m_outputDevice) return;
    // A channel can sit in only one mixer at a time, so it leaves the old one before it is added
    // to the new. On the first run there is nothing to remove.
    sound::Mixer_ChannelRemove(m_splitter);
    TRef<IBassMixer> mixer;
    int32_t speakers = 0;
    try {
        // The encoder's own mix cannot monitor itself.
        if (!device || device.get() == static_cast<IBassMixPlaybackDevice*>(this))
            throw Exception(_("The device is no mixing output"));
        mixer = device->GetMixer();
        speakers = device->GetMixerSpeakers();
    } catch (const Exception& e) {
        Instance()->GetLogger()->SystemLog(
            lcError, Format(_("Error starting encoder output on %s: %s"), assigned ? assigned->GetID() : std::string("?"),
                            e.Message()));
        // Also reached when the device's GetMixer raises an Exception. The splitter still gets a
        // mixer, and the encoder starts without audible monitoring instead of failing.
        mixer = BassManager()->GetNoPlaybackDevice()->GetMixer();
        speakers = 0;
    }
    m_outputMixer = mixer;
    // DOWNMIX folds the pairs into what the output has: with three regions, 6 channels go into a
    // stereo mixer instead of the extra ones being dropped.
    sound::Mixer_StreamAddChannel(mixer->GetChannel(), m_splitter,
                                  SpeakerFlags(speakers) | sound::MIXER_DOWNMIX);
    // A new input starts at full volume: the switch goes along.
    sound::ChannelSetAttribute(m_splitter, sound::ATTRIB_VOL, m_localOutputEnabled ? 1.0f : 0.0f);
    // Stored after a failure as well, so the same assignment is not tried and logged again at the
    // next device change.
    m_outputDevice = device;
    m_outputSetUp = true;
}

// Serves both inputs: ioDevice and ioLocker are the microphone's or the line's own members and are
// replaced in place.
void TBassStreamingEncoder::SetupInput(const char* iChannelID, TRef<IRecordDevice>& ioDevice,
                                       TRef<IBassRecordDeviceLocker>& ioLocker, bool iEnabled) {
    TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    TRef<IRecordDevice> device = devices ? devices->GetRecordDevice(iChannelID) : nullptr;
    // A record device of another kind counts as none, because the locker needs a BASS stream.
    if (!Supports<IBassRecordDevice>(TRef<IInterface>(device.get()))) device = nullptr;
    // An unchanged device keeps its running stream, so a change elsewhere in the device
    // configuration does not interrupt the input.
    if (device == ioDevice) return;
    ioLocker = nullptr;
    // Outside playout mode no recording is opened; the device is only remembered below.
    if (device && Instance()->GetPlayoutMode()) {
        ioLocker = TRef<IBassRecordDeviceLocker>(
            New<TBassRecordDeviceLocker>(Instance(), sound::STREAM_DECODE, device).get());
        const uint32_t client = ioLocker->GetClientStream();
        // Muted before it joins the mix, so a switched-off input is not heard even briefly. An
        // enabled one needs no call, as a new stream starts at full volume.
        if (!iEnabled) sound::ChannelSetAttribute(client, sound::ATTRIB_VOL, 0.0f);
        sound::ChannelPlay(client, false);
        sound::Mixer_StreamAddChannel(m_mixer, client, 0);
    }
    ioDevice = device;
}

void TBassStreamingEncoder::IncUpdateState() {
    TBaseBassMixPlaybackDevice::IncUpdateState();
    const TChangeFlags flags = ChangeFlags();
    // The setups return early when their device is the same, so a bit set without a real change
    // costs little.
    if (flags & cdEncLocalOutput) SetupLocalOutput();
    if (flags & cdEncMicInput) SetupInput("Encoder_Mic", m_micDevice, m_micLocker, m_micInputEnabled);
    if (flags & cdEncLineInput) SetupInput("Encoder_Line", m_lineDevice, m_lineLocker, m_lineInputEnabled);
}

void TBassStreamingEncoder::HandleMessage(const TMessageRef& iMessage) {
    TBaseBassMixPlaybackDevice::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == "INSTANCE_ONAIRCHANGE" && m_options.Contains(eoLinkOnAir)) {
        // A message without data counts as off air and disconnects.
        if (iMessage->GetDataCount() > 0 && iMessage->GetData(0).AsBoolean()) Connect(false);
        else Disconnect();
    } else if (type == "ITEM_START") {
        // Needs both the item and its region; a shorter message is ignored.
        if (iMessage->GetDataCount() > 1)
            m_connections->ItemStarted(iMessage->GetData(0).AsIntf<IPlaylistItem>(),
                                       static_cast<TRegion>(iMessage->GetData(1).AsInteger()));
    } else if (m_connections && iMessage->GetSender() == m_connections->GetObjectID()) {
        // A change in the list is passed on as a change of the encoder, so its observers need not
        // watch the list themselves.
        AddChangeFlags(cdEncConnections);
    } else if (type == "EXECUTE") {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
    } else if (type == "AUDIODEVICECONFIG_CHANGE") {
        // The message is not examined for which assignment changed, so all three are marked and
        // each setup compares its own device.
        AddChangeFlags(cdEncLocalOutput | cdEncMicInput | cdEncLineInput);
    }
}

// The text must match exactly, including case. Anything else is ignored without an error.
void TBassStreamingEncoder::ExecuteCommand(const std::string& iCommand) {
    if (iCommand == "ENCODER MIC ON") SetMicInputEnabled(true);
    else if (iCommand == "ENCODER MIC OFF") SetMicInputEnabled(false);
    else if (iCommand == "ENCODER MIC ON/OFF") SetMicInputEnabled(!GetMicInputEnabled());
    else if (iCommand == "ENCODER LINE ON") SetLineInputEnabled(true);
    else if (iCommand == "ENCODER LINE OFF") SetLineInputEnabled(false);
    else if (iCommand == "ENCODER LINE ON/OFF") SetLineInputEnabled(!GetLineInputEnabled());
    else if (iCommand == "ENCODER CONNECT") Connect(false);
    else if (iCommand == "ENCODER DISCONNECT") Disconnect();
    else if (iCommand == "ENCODER CONNECT/DISCONNECT") {
        if (GetState() == esDisconnected) Connect(false);
        else Disconnect();
    }
}

} // namespace kestrova
