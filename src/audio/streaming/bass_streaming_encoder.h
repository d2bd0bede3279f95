#pragma once
// TBassStreamingEncoder: the playback device "Encoder". Instead of a sound card it plays into one
// decoding mixer with a stereo pair per region; the connections each take that mix through a
// split stream of their own, a second split stream feeds the local monitoring output, and a
// microphone and a line input can be mixed in and switched at run time. There is one per
// instance; the streaming module creates it and adds it to the playback devices.

#include "audio/base_bass_mix_playback_device.h"
#include "audio/record_device_locker.h"
#include "audio/streaming/encoder_connection.h"
#include "core/config_object_list.h"
#include "core/contracts/level_info.h"
#include "sound/channel_levels.h"

namespace kestrova {

#define KESTROVA_ENCODER_OPTIONS(X) X(eo, LinkOnAir, N_("Changing on-air status changes connection status"))
KESTROVA_ENUM(TEncoderOption, KESTROVA_ENCODER_OPTIONS);
using TEncoderOptions = EnumSet<TEncoderOption>;

#define KESTROVA_ENCODER_STATES(X)                                                                 \
    X(es, Connected, N_("Connected"))                                                              \
    X(es, Disconnected, N_("Disconnected"))
KESTROVA_ENUM(TEncoderState, KESTROVA_ENCODER_STATES);

// Change bits of the encoder ("ENCODER_CHANGE").
inline constexpr TChangeFlags cdEncGeneral = 0x1;
inline constexpr TChangeFlags cdEncLocalOutput = 0x2;
inline constexpr TChangeFlags cdEncMicInput = 0x4;
inline constexpr TChangeFlags cdEncLineInput = 0x8;
inline constexpr TChangeFlags cdEncConnections = 0x10;
inline constexpr TChangeFlags cdEncState = 0x20;

class IBassStreamingEncoder : public virtual IBassMixPlaybackDevice {
public:
    KESTROVA_INTERFACE("{E761031C-4833-41C7-918A-858FF6194692}");
    virtual int32_t GetSamplerate() = 0;
    virtual void SetSamplerate(int32_t iValue) = 0;
    virtual bool GetMicInputEnabled() = 0;
    virtual void SetMicInputEnabled(bool iValue) = 0;
    virtual bool GetLineInputEnabled() = 0;
    virtual void SetLineInputEnabled(bool iValue) = 0;
    virtual bool GetLocalOutputEnabled() = 0;
    virtual void SetLocalOutputEnabled(bool iValue) = 0;
    virtual TEncoderOptions GetOptions() = 0;
    virtual void SetOptions(TEncoderOptions iValue) = 0;
    virtual TEncoderState GetState() = 0;
    virtual void Connect(bool iAsync) = 0;
    virtual void Disconnect() = 0;
    virtual TRef<IEncoderConnectionList> GetConnections() = 0;
    virtual TRef<IBassDSPPluginList> GetDSPPlugins() = 0;
    virtual int32_t GetListeners() = 0;
};

// The configured connections of the encoder, made through the classes registered under
// IEncoderConnection. Every connection, also one inserted later, gets the encoder's mix.
class TEncoderConnectionList : public TConfigObjectList, public virtual IEncoderConnectionList {
    KESTROVA_CLASS(TEncoderConnectionList)
public:
    using TConfigObjectList::TConfigObjectList;

    TGUID ClassItemGUID() const override { return IEncoderConnection::IID; }

    TRef<IEncoderConnection> GetItem(int32_t iIndex) override;
    sound::HSTREAM GetEncoderStream() override;
    void SetEncoderStream(sound::HSTREAM iValue) override;
    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override;
    void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;

protected:
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;

private:
    sound::HSTREAM m_encoderStream = 0;
};

class TBassStreamingEncoder : public TBaseBassMixPlaybackDevice,
                              public virtual IBassStreamingEncoder,
                              public virtual IBassMixer,
                              public virtual ILevelInfo {
    KESTROVA_CLASS(TBassStreamingEncoder)
public:
    // Exception "BassManager module not found" without the audio module; "Error creating BASS
    // mixer channel: %s" when the layer refuses the mixer.
    explicit TBassStreamingEncoder(const TInstanceRef& iInstance);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // IAudioDevice, IPlaybackDevice
    std::string GetID() override { return "Encoder"; }
    std::string GetDisplayName() override;
    TPlaybackDeviceCapabilities GetCapabilities() override { return {pdcMultiRegion}; }
    TRef<IAudioSource> BuildMultiRegionSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                              bool iFailsafe) override;

    // Float, as every source of the encoder: no prescan, the mix never seeks.
    uint32_t GetSourceFlags(TItemRef) override { return sound::SAMPLE_FLOAT; }

    // IBassMixer
    uint32_t GetChannel() override;
    int32_t GetChannelCount() override { return 2 * m_pairCount; }
    int32_t GetSamplerate() override { return LockedGet(m_sampleRate); }

    // IBassStreamingEncoder
    void SetSamplerate(int32_t iValue) override { LockedSet(m_sampleRate, iValue, cdEncGeneral); }
    bool GetMicInputEnabled() override { return LockedGet(m_micInputEnabled); }
    void SetMicInputEnabled(bool iValue) override;
    bool GetLineInputEnabled() override { return LockedGet(m_lineInputEnabled); }
    void SetLineInputEnabled(bool iValue) override;
    bool GetLocalOutputEnabled() override { return LockedGet(m_localOutputEnabled); }
    void SetLocalOutputEnabled(bool iValue) override;
    TEncoderOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TEncoderOptions iValue) override { LockedSet(m_options, iValue, cdEncGeneral); }
    TEncoderState GetState() override { return LockedGet(m_state); }
    void Connect(bool iAsync) override;
    void Disconnect() override;
    TRef<IEncoderConnectionList> GetConnections() override;
    TRef<IBassDSPPluginList> GetDSPPlugins() override;
    int32_t GetListeners() override;

    // ILevelInfo
    int32_t GetLevelChannelCount() override { return m_levelData.ChannelCount; }
    bool GetLevels(TLevelArray& oLevels) override;

    // The split stream the local output takes, and the mixer it is plugged into.
    sound::HSTREAM GetSplitter() const { return m_splitter; }
    TRef<IBassMixer> GetOutputMixer() { return LockedGet(m_outputMixer); }

protected:
    TRef<IBassMixer> DoGetMixer() override { return TRef<IBassMixer>(static_cast<IBassMixer*>(this)); }
    // A new stream for every build: never one a player already plays.
    TRef<IBassSharedStream> GetNetworkStream(const std::string& iURL) override;
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void IncUpdateState() override;

private:
    void SetupLocalOutput();
    void SetupInput(const char* iChannelID, TRef<IRecordDevice>& ioDevice,
                    TRef<IBassRecordDeviceLocker>& ioLocker, bool iEnabled);
    void ExecuteCommand(const std::string& iCommand);
    void ObserveAll(bool iObserve);

    int32_t m_sampleRate = 44100;
    sound::HSTREAM m_mixer = 0;
    sound::HSTREAM m_splitter = 0;
    TEncoderState m_state = esDisconnected;
    TRef<IBassMixPlaybackDevice> m_outputDevice;
    bool m_outputSetUp = false;
    TRef<IRecordDevice> m_micDevice;
    TRef<IBassRecordDeviceLocker> m_micLocker;
    bool m_micInputEnabled = false;
    TRef<IRecordDevice> m_lineDevice;
    TRef<IBassRecordDeviceLocker> m_lineLocker;
    bool m_lineInputEnabled = false;
    bool m_localOutputEnabled = true;
    TEncoderOptions m_options;
    TRef<TEncoderConnectionList> m_connections;
    TRef<TBassDSPPluginList> m_dspPlugins;
    int32_t m_pairCount = 1;
    TRef<IBassMixer> m_outputMixer;
    TBassStreamingLevelData m_levelData;
    bool m_observing = false;
};

std::string EncoderOptionToStr(TEncoderOption iOption);
std::string EncoderOptionCaption(TEncoderOption iOption);
TEncoderOptions ReadEncoderOptions(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                                   TEncoderOptions iDefault);
void WriteEncoderOptions(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                         TEncoderOptions iOptions);

} // namespace kestrova
