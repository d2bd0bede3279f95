/*
 * Encodes an audio file either through an external program that is fed raw samples or through the
 * WAV writer of the BASS encoder library. EncodeFile opens the input as a decoding stream, puts a
 * stereo mixer after it where the program needs one, and reads the result block by block. The
 * encoder is attached to the stream that is read, so reading is what drives it. SetupEncoder
 * starts it with the command from BuildCommand and the limit from LimitBytes.
 */
#include "audio/encoder/bass_file_encoder.h"

#include "audio/encoder/encoder_command_text.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/process.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound/mixer.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassFileEncoder)

namespace {

// The programs read raw 16-bit samples without a header.
constexpr uint32_t kFileEncoderProgramFlags = sound::ENCODE_NOHEAD | sound::ENCODE_FP_16BIT;
// Progress counts in tenths of a percent, so 1000 is 100.0%.
constexpr int32_t kFileEncoderProgressMax = 1000;

// The mode letters of lame for each stereo mode, as one text and as its words.
const char* FileEncoderLameMode(TEncoderStereoMode iMode) {
    // The mono answer is two words, which is why BuildCommand splits it for the argument list.
    // Joint stereo, "j", is the answer for esmStereo and for values outside the enumeration.
    switch (iMode) {
    case esmMono:
        return "m -a";
    case esmLRStereo:
        return "s";
    case esmMSStereo:
        return "f";
    case esmDualMono:
        return "d";
    case esmStereo:
        break;
    }
    return "j";
}

void AppendFileEncoderWords(std::vector<std::string>& ioArguments, const std::vector<std::string>& iWords) {
    ioArguments.insert(ioArguments.end(), iWords.begin(), iWords.end());
}

// Frees a decoding stream when it goes out of scope.
struct TFileEncoderStream {
    sound::HSTREAM handle = 0;
    ~TFileEncoderStream() {
        if (handle != 0) sound::StreamFree(handle);
    }
};

} // namespace

// Gives the command in two forms that have to agree: one text, and a list of separate arguments.
// The file name is quoted in the text but stands alone as one list element, where spaces need no
// quoting. Only the two programs fill the list and set external; for WAV the text is just the file
// name.
TFileEncoderCommand TBassFileEncoder::BuildCommand(IBassFileEncoderSettings& iSettings, uint32_t iSampleRate,
                                                   const std::string& iFilename) {
    TFileEncoderCommand result;
    const int32_t bitrate = iSettings.GetBitrate();
    const std::string options = iSettings.GetEncoderOptions();
    const TEncoderStereoMode mode = iSettings.GetMode();
    std::vector<std::string>& args = result.command.arguments;
    switch (iSettings.GetAudioFormat()) {
    case effMP3: {
        // lame takes the rate in kHz, so 44100 is passed on as 44.1, while oggenc below gets it in
        // Hz. The lone "-" makes lame read its samples from standard input.
        const std::string kHz = EncoderDecimalText(iSampleRate / 1000.0);
        result.command.text = Format("lame -m %s -r --bitwidth 16 -s %s -b %d %s - \"%s\"", FileEncoderLameMode(mode),
                                     kHz, bitrate, options, iFilename);
        args = {"lame", "-m"};
        AppendFileEncoderWords(args, SplitCommandLine(FileEncoderLameMode(mode)));
        AppendFileEncoderWords(args, {"-r", "--bitwidth", "16", "-s", kHz, "-b", std::to_string(bitrate)});
        AppendFileEncoderWords(args, SplitCommandLine(options));
        AppendFileEncoderWords(args, {"-", iFilename});
        result.flags = kFileEncoderProgramFlags;
        result.external = true;
        break;
    }
    case effOggVorbis: {
        const bool mono = mode == esmMono;
        // Here the "-" for standard input comes last, after the output name that belongs to "-o".
        // The mono form differs only in "--downmix", and the list below has to follow the same
        // choice.
        result.command.text = Format(mono ? "oggenc --downmix -r -R %d -b %d %s -o \"%s\" -" : "oggenc -r -R %d -b %d %s -o \"%s\" -",
                                     static_cast<int32_t>(iSampleRate), bitrate, options, iFilename);
        args = {"oggenc"};
        if (mono) args.emplace_back("--downmix");
        AppendFileEncoderWords(args, {"-r", "-R", std::to_string(iSampleRate), "-b", std::to_string(bitrate)});
        AppendFileEncoderWords(args, SplitCommandLine(options));
        AppendFileEncoderWords(args, {"-o", iFilename, "-"});
        result.flags = kFileEncoderProgramFlags;
        result.external = true;
        break;
    }
    case effWAV16:
        // With ENCODE_PCM the library writes the WAV file itself and takes the command text as the
        // file's name.
        result.command.text = iFilename;
        result.flags = sound::ENCODE_PCM | sound::ENCODE_FP_16BIT;
        break;
    case effWAV32:
        result.command.text = iFilename;
        // Without the 16-bit conversion flag the float samples are written as they are, which
        // gives the 32-bit file.
        result.flags = sound::ENCODE_PCM;
        break;
    case effWMA:
        throw Exception(_("Unhandled format"));
    }
    return result;
}

// Turns minutes into the number of bytes the encoder may take, where 0 means no limit. The minutes
// are converted as if they were seconds and then multiplied by 60. Two minutes of 44100 Hz stereo
// float give 705600 * 60 = 42336000 bytes, or 21168000 when the encoder takes 16-bit samples.
uint64_t TBassFileEncoder::LimitBytes(sound::HSTREAM iStream, TTimeValue iMinutes, uint32_t iFlags) {
    if (iMinutes <= 0) return 0;
    uint64_t bytes = sound::ChannelSeconds2Bytes(iStream, iMinutes) * 60;
    // The channel gives float samples; the encoder takes 2 bytes of each 4.
    if ((iFlags & sound::ENCODE_FP_16BIT) != 0) bytes /= 2;
    return bytes;
}

sound::HENCODE TBassFileEncoder::SetupEncoder(const TRef<IFileEncoderSettings>& iSettings, sound::HSTREAM iStream,
                                              std::string& ioFilename, TTimeValue iLimit) {
    const TRef<IBassFileEncoderSettings> settings = Supports<IBassFileEncoderSettings>(iSettings);
    if (!settings) throw Exception(_("Invalid encoder settings class"));
    // The bracket lasts to the end of the method, so it covers the extension and everything
    // BuildCommand reads from the settings.
    TReadBracket bracket(settings.get());
    // The caller sees the completed name through ioFilename. A name such as "show.1" already
    // counts as having an extension and stays as it is.
    if (!std::filesystem::path(ioFilename).has_extension()) ioFilename += "." + settings->GetExtension();
    sound::TChannelInfo info;
    if (!sound::ChannelGetInfo(iStream, info))
        throw Exception(Format(_("Error determining stream samplerate for %s"), ioFilename));
    const TFileEncoderCommand command = BuildCommand(*settings, info.freq, ioFilename);
    const uint64_t limit = LimitBytes(iStream, iLimit, command.flags);
    const sound::HENCODE handle = sound::Encode_StartLimit(iStream, command.command, command.flags, nullptr, nullptr, limit);
    if (handle != 0) return handle;
    const int32_t error = sound::ErrorGetCode();
    // For an external command this error is reported as a missing program, named by the first
    // argument. The list is empty for the WAV formats, so the test of external also guards
    // front(). The command text can hold the user's own options, hence the masking of URL
    // passwords.
    if (error == sound::ERROR_FILEOPEN && command.external)
        throw Exception(Format(_("Error starting encoder process %s: %s"), MaskUrlPasswords(command.command.text),
                               Format(_("%s missing?"), command.command.arguments.front())));
    throw Exception(Format(_("Error starting encoder for %s: %s"), ioFilename, BassErrorText(error)));
}

void TBassFileEncoder::EncodeFile(const TRef<IFileEncoderSettings>& iSettings, const TRef<IStream>& iFile,
                                  std::string& oFilename, const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IProgressIndicator> progress = iProgressIndicator;
    if (!progress) progress = TRef<IProgressIndicator>(new TDummyProgressIndicator());
    // Device 0 is the "no sound" device of BASS, which is enough for streams that are only
    // decoded.
    sound::SetDevice(0);
    TFileEncoderStream stream;
    stream.handle = sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER, sound::STREAM_DECODE | sound::SAMPLE_FLOAT,
                                                &BassStreamFileProcs(), iFile.get());
    if (stream.handle == 0) RaiseBassError("BASS_StreamCreateFileUser");
    const sound::QWORD length = sound::ChannelGetLength(stream.handle, sound::POS_BYTE);
    // The progress below divides by this length, so an unknown one is refused before an encoder is
    // started.
    if (length == static_cast<sound::QWORD>(-1)) RaiseBassError("BASS_ChannelGetLength");
    // lame and oggenc read stereo from their input: a file of another channel count is
    // encoded through a stereo mix of it, or it would come out garbled at the wrong length.
    TFileEncoderStream stereo; // freed before its input
    sound::TChannelInfo info;
    sound::ChannelGetInfo(stream.handle, info);
    // Settings of another class skip this step and are refused by SetupEncoder. The WAV formats
    // keep the file's own channel count.
    if (const TRef<IBassFileEncoderSettings> settings = Supports<IBassFileEncoderSettings>(iSettings);
        settings && info.chans != 2 &&
        (settings->GetAudioFormat() == effMP3 || settings->GetAudioFormat() == effOggVorbis)) {
        // MIXER_END makes the mixer end with its input; otherwise it would stay active and the
        // loop below would not stop by itself. A 6-channel file asks for the downmix, a mono file
        // does not.
        stereo.handle = sound::Mixer_StreamCreate(info.freq, 2, sound::STREAM_DECODE | sound::SAMPLE_FLOAT | sound::MIXER_END);
        if (stereo.handle == 0 ||
            !sound::Mixer_StreamAddChannel(stereo.handle, stream.handle, info.chans > 2 ? sound::MIXER_DOWNMIX : 0))
            RaiseBassError("BASS_Mixer_StreamCreate");
    }
    // The encoder must hang on the same stream the loop reads, and the rate and channel count it
    // gets are those of that stream.
    const sound::HSTREAM source = stereo.handle != 0 ? stereo.handle : stream.handle;
    // The limit of 0 lets the whole file through. oFilename may come back with an extension added.
    const sound::HENCODE encoder = SetupEncoder(iSettings, source, oFilename, 0);

    progress->SetTitle(Format(_("Converting into %s"), oFilename));
    progress->SetMax(kFileEncoderProgressMax);
    progress->StartProgress();
    std::vector<uint8_t> block(kEncodeBlockBytes);
    while (!progress->WasCanceled() && sound::ChannelIsActive(source) == sound::ACTIVE_PLAYING) {
        // The encoder takes what the read decodes.
        if (sound::ChannelGetData(source, block.data(), kEncodeBlockBytes) < 0) break;
        // The position is taken from the input even when the mixer is read, because length was
        // measured there. For a 6-channel file the mixer's byte count would reach only a third of
        // it.
        const sound::QWORD position = sound::ChannelGetPosition(stream.handle, sound::POS_BYTE);
        // An empty input counts as finished instead of dividing by zero. One third of the way
        // gives 333 and the text "33.3%".
        const double fraction = length == 0 ? 1.0 : static_cast<double>(position) / static_cast<double>(length);
        const auto at = static_cast<int32_t>(std::clamp<double>(std::round(fraction * kFileEncoderProgressMax), 0,
                                                                kFileEncoderProgressMax));
        progress->SetPosition(at);
        progress->SetCurrentItem(Format("%.1f", at / 10.0) + "%");
    }
    progress->StopProgress();
    // Reached after the end, a failed read or a cancel alike, so in each case the encoder is
    // closed while its stream still exists. A cancelled run does not delete what was written.
    sound::Encode_Stop(encoder);
}

} // namespace kestrova
