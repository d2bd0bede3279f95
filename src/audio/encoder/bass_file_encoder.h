#pragma once
// TBassFileEncoder: writes decoded audio into MP3, Ogg Vorbis or WAV files. MP3 and Ogg Vorbis
// go through the lame and oggenc programs, fed raw 16-bit samples on their standard input; WAV
// through the sound layer's own writer. It attaches such an encoder to a decoding channel
// (SetupEncoder) or converts a whole stream into a file with progress (EncodeFile).
//
// The programs are started with an argument vector built from the same words as the command
// line that messages show, the file name as one argument of its own: a quote or a "$(...)" in a
// file name stays part of the name.

#include "audio/encoder/bass_file_encoder_settings.h"
#include "core/contracts/stream.h"
#include "core/dummy_progress_indicator.h"
#include "core/update_object.h"
#include "sound/encode/encode.h"

#include <string>

namespace kestrova {

class IFileEncoder : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{D26E3F91-F576-4B29-9AC4-D9B87A8DA4DC}");
    // Decodes iFile and encodes it into oFilename (which gets the format's extension when it has
    // none); a missing indicator shows nothing. A cancel leaves the partial file.
    virtual void EncodeFile(const TRef<IFileEncoderSettings>& iSettings, const TRef<IStream>& iFile,
                            std::string& oFilename, const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

class IBassFileEncoder : public virtual IFileEncoder {
public:
    KESTROVA_INTERFACE("{F4754E7D-48CE-4ACA-A1C2-D6C0456FCBCD}");
    // Starts an encoder on the decoding channel iStream and returns its handle; iLimit is the
    // longest output in minutes (0: none).
    virtual sound::HENCODE SetupEncoder(const TRef<IFileEncoderSettings>& iSettings, sound::HSTREAM iStream,
                                        std::string& ioFilename, TTimeValue iLimit) = 0;
};

// What SetupEncoder starts for one format: the command (arguments and the text for messages)
// and the encoder flags.
struct TFileEncoderCommand {
    sound::TEncodeCommand command;
    uint32_t flags = 0;
    bool external = false; // a program, not the WAV writer
};

class TBassFileEncoder : public TUpdateObject, public virtual IBassFileEncoder {
    KESTROVA_CLASS(TBassFileEncoder)
public:
    // What EncodeFile reads at once.
    static constexpr uint32_t kEncodeBlockBytes = 131072;

    using TUpdateObject::TUpdateObject;

    sound::HENCODE SetupEncoder(const TRef<IFileEncoderSettings>& iSettings, sound::HSTREAM iStream,
                                std::string& ioFilename, TTimeValue iLimit) override;
    void EncodeFile(const TRef<IFileEncoderSettings>& iSettings, const TRef<IStream>& iFile, std::string& oFilename,
                    const TRef<IProgressIndicator>& iProgressIndicator) override;

    // The command for the settings' format at iSampleRate Hz into iFilename; raises "Unhandled
    // format" for WMA. The settings are read as they are (the caller holds their read lock).
    static TFileEncoderCommand BuildCommand(IBassFileEncoderSettings& iSettings, uint32_t iSampleRate,
                                            const std::string& iFilename);
    // The limit in the bytes the encoder takes: iMinutes of iStream, halved for 16-bit samples.
    // 64-bit: long limits do not wrap.
    static uint64_t LimitBytes(sound::HSTREAM iStream, TTimeValue iMinutes, uint32_t iFlags);
};

} // namespace kestrova
