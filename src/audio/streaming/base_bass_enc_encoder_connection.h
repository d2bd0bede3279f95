#pragma once
// TBaseBassEncEncoderConnection: the base of the connections that encode through an outside
// encoder program (the cast connections, the built-in server). It keeps the server address, the
// audio format with its bit rate and mode, the encoder options (for the custom format the user's
// whole command), the MIME type, the stream's metadata and the listener count switch, and gives
// the kinds the command to start on the connection mixer.
//
// The command is an argument vector, never a text for a shell: the user's own command is split
// by the stored texts' rules and its program started directly (no redirection, no pipes). The
// text beside it is for messages only; pass it through MaskUrlPasswords before showing it.

#include "audio/streaming/base_encoder_connection.h"
#include "core/enum_set.h"
#include "sound/encode/encode.h"

#include <string>

namespace kestrova {

#define KESTROVA_BASS_STREAMING_FORMATS(X)                                                         \
    X(sf, MP3, N_("MP3"))                                                                          \
    X(sf, OggVorbis, N_("Ogg Vorbis"))                                                             \
    X(sf, Custom, N_("Custom"))
KESTROVA_ENUM(TBassStreamingFormat, KESTROVA_BASS_STREAMING_FORMATS);
using TBassStreamingFormats = EnumSet<TBassStreamingFormat>;

#define KESTROVA_AUDIO_MODES(X)                                                                    \
    X(am, Mono, N_("mono"))                                                                        \
    X(am, Stereo, N_("stereo"))                                                                    \
    X(am, JointStereo, N_("joint stereo"))
KESTROVA_ENUM(TAudioMode, KESTROVA_AUDIO_MODES);

// "mp3", "ogg", "custom".
std::string StreamingFormatToStr(TBassStreamingFormat iFormat);
// "MP3", "Ogg Vorbis", and the translated "Custom".
std::string StreamingFormatCaption(TBassStreamingFormat iFormat);
// The first format in declaration order that is allowed and whose text equals iText (case
// matters); none gives iDefault.
TBassStreamingFormat StrToStreamingFormat(const std::string& iText, TBassStreamingFormats iAllowed,
                                          TBassStreamingFormat iDefault);

class IBassEncEncoderConnection : public virtual IEncoderConnection {
public:
    KESTROVA_INTERFACE("{CC741C76-F7DB-45F0-92FB-2901DA6968EC}");
    virtual std::string GetHostname() = 0;
    virtual void SetHostname(const std::string& iValue) = 0;
    virtual int32_t GetPort() = 0;
    virtual void SetPort(int32_t iValue) = 0;
    virtual TBassStreamingFormat GetAudioFormat() = 0;
    virtual void SetAudioFormat(TBassStreamingFormat iValue) = 0;
    virtual int32_t GetBitrate() = 0;
    virtual void SetBitrate(int32_t iValue) = 0;
    virtual TAudioMode GetMode() = 0;
    virtual void SetMode(TAudioMode iValue) = 0;
    virtual std::string GetMimeType() = 0;
    virtual void SetMimeType(const std::string& iValue) = 0;
    virtual std::string GetEncoderOptions() = 0;
    virtual void SetEncoderOptions(const std::string& iValue) = 0;
    virtual bool GetCountListeners() = 0;
    virtual void SetCountListeners(bool iValue) = 0;
    virtual TBassStreamingFormats GetAllowedAudioFormats() = 0;
};

// Change bits of the encoder settings: a restart of the running connection, and the settings.
inline constexpr TChangeFlags cdECEncoderRestart = cdCORestartCritical | cdECEncoderSettings;
// Change bits of the stream's metadata: a restart, and the metadata settings.
inline constexpr TChangeFlags cdECMetadataRestart = cdCORestartCritical | cdECMetadataSettings;

class TBaseBassEncEncoderConnection : public TBaseEncoderConnection, public virtual IBassEncEncoderConnection {
    KESTROVA_CLASS(TBaseBassEncEncoderConnection)
public:
    explicit TBaseBassEncEncoderConnection(const TInstanceRef& iInstance) : TBaseEncoderConnection(iInstance) {}

    std::string GetHostname() override { return LockedGet(m_hostname); }
    void SetHostname(const std::string& iValue) override { LockedSet(m_hostname, iValue, cdECEncoderRestart); }
    int32_t GetPort() override { return LockedGet(m_port); }
    void SetPort(int32_t iValue) override { LockedSet(m_port, iValue, cdECEncoderRestart); }
    TBassStreamingFormat GetAudioFormat() override { return LockedGet(m_audioFormat); }
    void SetAudioFormat(TBassStreamingFormat iValue) override { LockedSet(m_audioFormat, iValue, cdECEncoderRestart); }
    int32_t GetBitrate() override { return LockedGet(m_bitrate); }
    void SetBitrate(int32_t iValue) override { LockedSet(m_bitrate, iValue, cdECEncoderRestart); }
    TAudioMode GetMode() override { return LockedGet(m_mode); }
    void SetMode(TAudioMode iValue) override { LockedSet(m_mode, iValue, cdECEncoderRestart); }
    std::string GetMimeType() override { return LockedGet(m_mimeType); }
    void SetMimeType(const std::string& iValue) override { LockedSet(m_mimeType, iValue, cdECEncoderRestart); }
    std::string GetEncoderOptions() override { return LockedGet(m_encoderOptions); }
    void SetEncoderOptions(const std::string& iValue) override { LockedSet(m_encoderOptions, iValue, cdECEncoderRestart); }
    bool GetCountListeners() override { return LockedGet(m_countListeners); }
    void SetCountListeners(bool iValue) override { LockedSet(m_countListeners, iValue, cdECListenerCount); }
    TBassStreamingFormats GetAllowedAudioFormats() override;

    // The stream metadata the cast connections announce (their interface offers it).
    std::string GetTitle() { return LockedGet(m_title); }
    void SetTitle(const std::string& iValue) { LockedSet(m_title, iValue, cdECMetadataRestart); }
    std::string GetURL() { return LockedGet(m_url); }
    void SetURL(const std::string& iValue) { LockedSet(m_url, iValue, cdECMetadataRestart); }
    std::string GetGenre() { return LockedGet(m_genre); }
    void SetGenre(const std::string& iValue) { LockedSet(m_genre, iValue, cdECMetadataRestart); }
    std::string GetAIM() { return LockedGet(m_aim); }
    void SetAIM(const std::string& iValue) { LockedSet(m_aim, iValue, cdECMetadataRestart); }
    std::string GetIRC() { return LockedGet(m_irc); }
    void SetIRC(const std::string& iValue) { LockedSet(m_irc, iValue, cdECMetadataRestart); }
    std::string GetICQ() { return LockedGet(m_icq); }
    void SetICQ(const std::string& iValue) { LockedSet(m_icq, iValue, cdECMetadataRestart); }
    std::string GetDescription() { return LockedGet(m_description); }
    void SetDescription(const std::string& iValue) { LockedSet(m_description, iValue, cdECMetadataRestart); }

    // The MIME type of the stream in the connection's format; iCustom for the custom format,
    // whose program the user chose.
    std::string FormatContentType(const std::string& iCustom);

    // The command line of the encoder program as messages show it.
    std::string GetCommandLine();
    // What the kinds start: the arguments and, beside them, GetCommandLine's text. The custom
    // format is EncoderOptions split into arguments: the user's program, started directly.
    sound::TEncodeCommand GetEncoderCommand();
    // The sample rate of the connection mixer; raises "Error determining stream samplerate for
    // encoder %s: %s" without one.
    int32_t GetStreamSamplerate();
    // Starts the encoder program on iMixer; raises "Error starting encoding process "%s": %s"
    // with "%s missing?" for a program that cannot be started, else with the error's text.
    static sound::HENCODE StartEncoderProcess(sound::HSTREAM iMixer, const sound::TEncodeCommand& iCommand,
                                              uint32_t iFlags);

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_hostname;
    int32_t m_port = 8000;
    TBassStreamingFormat m_audioFormat = sfMP3;
    int32_t m_bitrate = 128;
    TAudioMode m_mode = amStereo;
    std::string m_encoderOptions;
    std::string m_mimeType;
    std::string m_title;
    std::string m_url;
    std::string m_genre;
    std::string m_aim;
    std::string m_irc;
    std::string m_icq;
    std::string m_description;
    bool m_countListeners = true;
};

} // namespace kestrova
