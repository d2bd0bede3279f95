#pragma once
// TBassFileEncoderSettings: the options of the file encoder (format, bit rate, stereo mode and
// extra encoder options), kept by whoever encodes (mixdown, aircheck, the file import) in a
// section of its own. Unlike other configured objects it stores no "Enabled" key.

#include "core/config_object.h"
#include "core/enum_set.h"
#include "core/enum_table.h"

#include <string>

namespace kestrova {

#define KESTROVA_ENCODER_FILE_FORMATS(X)                                                           \
    X(eff, MP3, N_("MP3"))                                                                         \
    X(eff, OggVorbis, N_("Ogg Vorbis"))                                                            \
    X(eff, WAV16, N_("WAV (linear PCM, 16 bit)"))                                                  \
    X(eff, WAV32, N_("WAV (linear PCM, 32 bit)"))                                                  \
    X(eff, WMA, N_("WMA"))
KESTROVA_ENUM(TEncoderFileFormat, KESTROVA_ENCODER_FILE_FORMATS);

#define KESTROVA_ENCODER_STEREO_MODES(X)                                                           \
    X(esm, Mono, N_("mono"))                                                                       \
    X(esm, Stereo, N_("stereo"))                                                                   \
    X(esm, LRStereo, N_("LR stereo"))                                                              \
    X(esm, MSStereo, N_("MS stereo"))                                                              \
    X(esm, DualMono, N_("dual mono"))
KESTROVA_ENUM(TEncoderStereoMode, KESTROVA_ENCODER_STEREO_MODES);

#define KESTROVA_ENCODER_WMA_OPTIONS(X)                                                            \
    X(ewo, WMAPro, N_("WMA Pro"))                                                                  \
    X(ewo, VariableBitrate, N_("Variable bit rate"))
KESTROVA_ENUM(TEncoderWMAOption, KESTROVA_ENCODER_WMA_OPTIONS);
using TEncoderWMAOptions = EnumSet<TEncoderWMAOption>;

class IFileEncoderSettings : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{F2F36A64-1692-4AC5-BF8E-122F901C75A6}");
    // "mp3", "ogg", "wav" or "wma".
    virtual std::string GetExtension() = 0;
    // Copies another object of this kind; another kind raises the interface cast's error.
    virtual void Assign(const TRef<IFileEncoderSettings>& iValue) = 0;
    virtual std::string GetSummary() = 0;
    // Linear 16-bit PCM from now on.
    virtual void PreferLinear() = 0;
};

class IBassFileEncoderSettings : public virtual IFileEncoderSettings {
public:
    KESTROVA_INTERFACE("{F064CF5D-6F24-4112-BFC9-4CE7ECEEEDCB}");
    virtual TEncoderFileFormat GetAudioFormat() = 0;
    virtual void SetAudioFormat(TEncoderFileFormat iValue) = 0;
    virtual int32_t GetBitrate() = 0;
    virtual void SetBitrate(int32_t iValue) = 0;
    virtual TEncoderStereoMode GetMode() = 0;
    virtual void SetMode(TEncoderStereoMode iValue) = 0;
    virtual std::string GetEncoderOptions() = 0;
    virtual void SetEncoderOptions(const std::string& iValue) = 0;
    virtual TEncoderWMAOptions GetWMAOptions() = 0;
    virtual void SetWMAOptions(TEncoderWMAOptions iValue) = 0;
};

class TBassFileEncoderSettings : public TConfigObject, public virtual IBassFileEncoderSettings {
    KESTROVA_CLASS(TBassFileEncoderSettings)
public:
    using TConfigObject::TConfigObject;

    std::string GetExtension() override;
    void Assign(const TRef<IFileEncoderSettings>& iValue) override;
    std::string GetSummary() override;
    void PreferLinear() override { SetAudioFormat(effWAV16); }

    TEncoderFileFormat GetAudioFormat() override { return LockedGet(m_audioFormat); }
    void SetAudioFormat(TEncoderFileFormat iValue) override { LockedSet(m_audioFormat, iValue, cdCOGeneral); }
    int32_t GetBitrate() override { return LockedGet(m_bitrate); }
    void SetBitrate(int32_t iValue) override { LockedSet(m_bitrate, iValue, cdCOGeneral); }
    TEncoderStereoMode GetMode() override { return LockedGet(m_mode); }
    void SetMode(TEncoderStereoMode iValue) override { LockedSet(m_mode, iValue, cdCOGeneral); }
    std::string GetEncoderOptions() override { return LockedGet(m_encoderOptions); }
    void SetEncoderOptions(const std::string& iValue) override { LockedSet(m_encoderOptions, iValue, cdCOGeneral); }
    TEncoderWMAOptions GetWMAOptions() override { return LockedGet(m_wmaOptions); }
    void SetWMAOptions(TEncoderWMAOptions iValue) override { LockedSet(m_wmaOptions, iValue, cdCOGeneral); }

protected:
    // Each setting is read with its current value as the default; no "Enabled".
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    TEncoderFileFormat m_audioFormat = effMP3;
    int32_t m_bitrate = 128;
    TEncoderStereoMode m_mode = esmStereo;
    std::string m_encoderOptions;
    TEncoderWMAOptions m_wmaOptions;
};

} // namespace kestrova
