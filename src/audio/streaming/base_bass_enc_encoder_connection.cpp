/*
 * Turns the stored stream settings into an encoder command line, starts that encoder on the
 * connection's mixer, and loads and saves the settings. The audio format decides the most: it
 * selects lame, oggenc or a command given entirely by the user, and also the content type.
 * GetEncoderCommand builds the command under the read lock, and StartEncoderProcess takes a
 * finished command and either returns a valid handle or throws. Formats and modes are stored as
 * texts whose table positions equal their enum values.
 */
#include "audio/streaming/base_bass_enc_encoder_connection.h"

#include "audio/encoder/encoder_command_text.h"
#include "core/contracts/configuration.h"
#include "core/format.h"
#include "core/process.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/sound.h"

#include <array>
#include <string_view>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassEncEncoderConnection)

namespace {

// Indexed by TBassStreamingFormat in both directions, so the order must follow the enum. Changing
// a text makes configurations saved with the old one fall back to the default on loading.
constexpr std::array<std::string_view, 3> kStreamingFormatTexts = {"mp3", "ogg", "custom"};
// The stored "Mode" texts, in the order of TAudioMode.
constexpr std::array<std::string_view, 3> kBassEncAudioModeTexts = {"mono", "stereo", "jointstereo"};

// lame's channel mode letters: mono downmixes the stereo input.
const char* BassEncLameMode(TAudioMode iMode) {
    switch (iMode) {
    case amMono:
        // Two words in one string: GetEncoderCommand puts it after "-m" and splits it for the
        // argument list, giving "-m", "m", "-a".
        return "m -a";
    case amJointStereo:
        return "j";
    case amStereo:
        break;
    }
    return "s";
}

void AppendBassEncWords(std::vector<std::string>& ioArguments, const std::vector<std::string>& iWords) {
    ioArguments.insert(ioArguments.end(), iWords.begin(), iWords.end());
}

} // namespace

std::string StreamingFormatToStr(TBassStreamingFormat iFormat) {
    // at() throws for a value outside the table instead of reading past its end.
    return std::string(kStreamingFormatTexts.at(static_cast<size_t>(iFormat)));
}

std::string StreamingFormatCaption(TBassStreamingFormat iFormat) {
    switch (iFormat) {
    case sfMP3:
        return "MP3";
    case sfOggVorbis:
        return "Ogg Vorbis";
    case sfCustom:
        break;
    }
    return _("Custom");
}

TBassStreamingFormat StrToStreamingFormat(const std::string& iText, TBassStreamingFormats iAllowed,
                                          TBassStreamingFormat iDefault) {
    for (size_t i = 0; i < kStreamingFormatTexts.size(); ++i) {
        const auto format = static_cast<TBassStreamingFormat>(i);
        // The match is exact, including case. A known text is still refused if its format is not
        // allowed: "ogg" with only sfMP3 allowed returns iDefault.
        if (iAllowed.Contains(format) && iText == kStreamingFormatTexts[i]) return format;
    }
    return iDefault;
}

TBassStreamingFormats TBaseBassEncEncoderConnection::GetAllowedAudioFormats() {
    return {sfMP3, sfOggVorbis, sfCustom};
}

// iCustom counts only for sfCustom; the other two formats have fixed types and ignore it.
std::string TBaseBassEncEncoderConnection::FormatContentType(const std::string& iCustom) {
    switch (GetAudioFormat()) {
    case sfMP3:
        return "audio/mpeg";
    case sfOggVorbis:
        return "application/ogg";
    case sfCustom:
        break;
    }
    return iCustom;
}

int32_t TBaseBassEncEncoderConnection::GetStreamSamplerate() {
    sound::TChannelInfo info;
    // The rate is taken from the mixer itself because the encoders get raw samples, which carry no
    // header to tell them. Without a mixer that can be queried, no lame or oggenc command can be
    // built.
    if (!sound::ChannelGetInfo(GetConnectionMixer(), info))
        throw Exception(Format("Error determining stream samplerate for encoder %s: %s", DoGetCaption(),
                               BassErrorText(sound::ErrorGetCode())));
    return static_cast<int32_t>(info.freq);
}

sound::TEncodeCommand TBaseBassEncEncoderConnection::GetEncoderCommand() {
    TReadBracket bracket(this);
    // The text and the argument list describe the same command, so a change to one must be made in
    // the other.
    sound::TEncodeCommand command;
    std::vector<std::string>& args = command.arguments;
    switch (m_audioFormat) {
    case sfMP3: {
        const int32_t rate = GetStreamSamplerate();
        // Joint stereo at 44100 Hz, bit rate 128 and options "-q 2" give "lame -m j -r -s 44100 -b
        // 128 -q 2 -". The last "-" makes lame read standard input, so the options go before it.
        command.text = Format("lame -m %s -r -s %d -b %d %s -", BassEncLameMode(m_mode), rate, m_bitrate, m_encoderOptions);
        args = {"lame", "-m"};
        AppendBassEncWords(args, SplitCommandLine(BassEncLameMode(m_mode)));
        AppendBassEncWords(args, {"-r", "-s", std::to_string(rate), "-b", std::to_string(m_bitrate)});
        AppendBassEncWords(args, SplitCommandLine(m_encoderOptions));
        args.emplace_back("-");
        break;
    }
    case sfOggVorbis: {
        const int32_t rate = GetStreamSamplerate();
        const bool mono = m_mode == amMono;
        command.text = Format("oggenc -r -R %d -b %d -m %d %s %s -", rate, m_bitrate, 16, mono ? "--downmix" : "",
                              m_encoderOptions);
        args = {"oggenc", "-r", "-R", std::to_string(rate), "-b", std::to_string(m_bitrate), "-m", "16"};
        // Added only when needed: in the text an unused switch just leaves an extra space, but in
        // the list it would be an empty argument.
        if (mono) args.emplace_back("--downmix");
        AppendBassEncWords(args, SplitCommandLine(m_encoderOptions));
        args.emplace_back("-");
        break;
    }
    case sfCustom:
        // The options are the whole command here, program name included. Sample rate, bit rate and
        // mode are not added, and the mixer is not asked.
        command.text = m_encoderOptions;
        args = SplitCommandLine(m_encoderOptions);
        break;
    }
    return command;
}

sound::HENCODE TBaseBassEncEncoderConnection::StartEncoderProcess(sound::HSTREAM iMixer,
                                                                  const sound::TEncodeCommand& iCommand,
                                                                  uint32_t iFlags) {
    // This masked copy is for the error messages only; the encoder is started with the command as
    // given.
    const std::string commandText = MaskUrlPasswords(iCommand.text);
    const sound::HENCODE handle = sound::Encode_Start(iMixer, iCommand, iFlags, nullptr, nullptr);
    if (handle != 0) return handle;
    // Read at once, before another sound call can replace the code.
    const int32_t code = sound::ErrorGetCode();
    if (code == sound::ERROR_FILEOPEN) {
        // The program is the text up to the first space, so "lame -m s" gives "lame"; with no
        // space, find returns npos and the whole text is taken.
        const std::string program = commandText.substr(0, commandText.find(' '));
        throw Exception(Format(_("Error starting encoding process \"%s\": %s"), commandText,
                               Format(_("%s missing?"), program)));
    }
    throw Exception(Format(_("Error starting encoding process \"%s\": %s"), commandText, BassErrorText(code)));
}

// Builds the command anew on each call, so for MP3 and Ogg Vorbis it throws when the mixer's
// sample rate cannot be read.
std::string TBaseBassEncEncoderConnection::GetCommandLine() { return GetEncoderCommand().text; }

void TBaseBassEncEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseEncoderConnection::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    // Here and below the current value is passed as the default, so a missing key leaves its
    // setting as it was.
    SetHostname(config->ReadString(iCategory, iSection, "Hostname", GetHostname()));
    SetPort(config->ReadInteger(iCategory, iSection, "Port", GetPort()));
    SetAudioFormat(StrToStreamingFormat(config->ReadString(iCategory, iSection, "Format", ""),
                                        GetAllowedAudioFormats(), GetAudioFormat()));
    SetBitrate(config->ReadInteger(iCategory, iSection, "Bitrate", GetBitrate()));
    const std::string mode = config->ReadString(iCategory, iSection, "Mode", "");
    // A text that matches none of the three leaves the mode unchanged.
    for (size_t i = 0; i < kBassEncAudioModeTexts.size(); ++i)
        if (mode == kBassEncAudioModeTexts[i]) SetMode(static_cast<TAudioMode>(i));
    SetMimeType(config->ReadString(iCategory, iSection, "MIMEType", GetMimeType()));
    SetEncoderOptions(config->ReadString(iCategory, iSection, "EncoderOptions", GetEncoderOptions()));
    SetTitle(config->ReadString(iCategory, iSection, "Title", GetTitle()));
    SetURL(config->ReadString(iCategory, iSection, "URL", GetURL()));
    SetGenre(config->ReadString(iCategory, iSection, "Genre", GetGenre()));
    SetAIM(config->ReadString(iCategory, iSection, "AIM", GetAIM()));
    SetIRC(config->ReadString(iCategory, iSection, "IRC", GetIRC()));
    SetICQ(config->ReadString(iCategory, iSection, "ICQ", GetICQ()));
    SetDescription(config->ReadString(iCategory, iSection, "Description", GetDescription()));
    SetCountListeners(config->ReadOnOff(iCategory, iSection, "CountListeners", GetCountListeners()));
}

void TBaseBassEncEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseEncoderConnection::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    // One read lock spans all the writes, so the saved values belong together. The members are
    // read directly, and the key names must stay the same as in DoLoadConfig.
    TReadBracket bracket(this);
    config->WriteString(iCategory, iSection, "Hostname", m_hostname);
    config->WriteInteger(iCategory, iSection, "Port", m_port);
    config->WriteString(iCategory, iSection, "Format", StreamingFormatToStr(m_audioFormat));
    config->WriteInteger(iCategory, iSection, "Bitrate", m_bitrate);
    config->WriteString(iCategory, iSection, "Mode", std::string(kBassEncAudioModeTexts.at(m_mode)));
    config->WriteString(iCategory, iSection, "MIMEType", m_mimeType);
    config->WriteString(iCategory, iSection, "EncoderOptions", m_encoderOptions);
    config->WriteString(iCategory, iSection, "Title", m_title);
    config->WriteString(iCategory, iSection, "URL", m_url);
    config->WriteString(iCategory, iSection, "Genre", m_genre);
    config->WriteString(iCategory, iSection, "AIM", m_aim);
    config->WriteString(iCategory, iSection, "IRC", m_irc);
    config->WriteString(iCategory, iSection, "ICQ", m_icq);
    config->WriteString(iCategory, iSection, "Description", m_description);
    config->WriteOnOff(iCategory, iSection, "CountListeners", m_countListeners);
}

} // namespace kestrova
