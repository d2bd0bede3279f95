#include "audio/encoder/bass_file_encoder_settings.h"

#include "core/contracts/configuration.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/translate.h"

#include <array>
#include <string_view>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassFileEncoderSettings)

namespace {

// The stored "Format" texts, in the order of TEncoderFileFormat.
constexpr std::array<std::string_view, 5> kEncoderFormatTexts = {"mp3", "ogg", "wav16", "wav32", "wma"};

} // namespace

std::string TBassFileEncoderSettings::GetExtension() {
    switch (GetAudioFormat()) {
    case effOggVorbis:
        return "ogg";
    case effWAV16:
    case effWAV32:
        return "wav";
    case effWMA:
        return "wma";
    case effMP3:
        break;
    }
    return "mp3";
}

void TBassFileEncoderSettings::Assign(const TRef<IFileEncoderSettings>& iValue) {
    const TRef<IBassFileEncoderSettings> source = SupportsOrRaise<IBassFileEncoderSettings>(iValue);
    const TEncoderFileFormat format = source->GetAudioFormat();
    const int32_t bitrate = source->GetBitrate();
    const TEncoderStereoMode mode = source->GetMode();
    const std::string options = source->GetEncoderOptions();
    const TEncoderWMAOptions wma = source->GetWMAOptions();
    TUpdateBracket bracket(this);
    m_audioFormat = format;
    m_bitrate = bitrate;
    m_mode = mode;
    m_encoderOptions = options;
    m_wmaOptions = wma;
    AddChangeFlags(cdCOGeneral);
}

std::string TBassFileEncoderSettings::GetSummary() {
    TReadBracket bracket(this);
    std::string mode = EnumCaption(m_mode);
    if (m_mode == esmStereo && m_audioFormat == effMP3) mode = _("joint stereo");
    switch (m_audioFormat) {
    case effMP3:
        return Format(_("MP3, %d kbps, %s"), m_bitrate, mode);
    case effOggVorbis:
        return Format(_("Ogg Vorbis, %d kbps, %s"), m_bitrate, mode);
    case effWAV16:
    case effWAV32:
        return EnumCaption(m_audioFormat);
    case effWMA:
        break;
    }
    return {};
}

void TBassFileEncoderSettings::DoLoadConfig(S iCategory, S iSection) {
    TRef<IConfiguration> config = Config();
    const std::string format = config->ReadString(iCategory, iSection, "Format", "");
    TEncoderFileFormat audioFormat = effMP3;
    for (size_t i = 0; i < kEncoderFormatTexts.size(); ++i)
        if (format == kEncoderFormatTexts[i]) audioFormat = static_cast<TEncoderFileFormat>(i);
    SetAudioFormat(audioFormat);
    SetBitrate(config->ReadInteger(iCategory, iSection, "Bitrate", GetBitrate()));
    const std::string mode = config->ReadString(iCategory, iSection, "Mode", "");
    if (mode == "mono") SetMode(esmMono);
    else if (mode == "stereo") SetMode(esmStereo);
    SetEncoderOptions(config->ReadString(iCategory, iSection, "EncoderOptions", GetEncoderOptions()));
}

void TBassFileEncoderSettings::DoSaveConfig(S iCategory, S iSection) {
    TRef<IConfiguration> config = Config();
    TReadBracket bracket(this);
    config->WriteString(iCategory, iSection, "Format", std::string(kEncoderFormatTexts[m_audioFormat]));
    config->WriteInteger(iCategory, iSection, "Bitrate", m_bitrate);
    if (m_mode == esmMono) config->WriteString(iCategory, iSection, "Mode", "mono");
    else if (m_mode == esmStereo) config->WriteString(iCategory, iSection, "Mode", "stereo");
    config->WriteString(iCategory, iSection, "EncoderOptions", m_encoderOptions);
}

} // namespace kestrova
