/*
 * Renders an input stream through an effect and answers a float WAV stream that reads from a
 * temporary file. ProcessFile opens a decoding channel on the input, lets the subclass attach its
 * effect in ApplyEffect, then pulls the processed samples block by block into the file.
 * ApplyEffect must leave the channel at its start, because the rendering reads on from wherever it
 * stands. AttachFX and ShowProgress are shared helpers for subclasses, and the rendering loop uses
 * ShowProgress too.
 */
#include "audio/effects/base_bass_audio_effect.h"

#include "core/files/file_manager.h"
#include "core/files/kestrova_stream_adapter.h"
#include "core/files/temp_file_stream.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/translate.h"
#include "playlist/virtual_wav_file.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <unistd.h>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassAudioEffect)

namespace {

// The decoding channel of one rendering, freed on every way out.
struct TEffectDecodeStream {
    sound::HSTREAM handle = 0;
    ~TEffectDecodeStream() {
        if (handle)
            sound::StreamFree(handle);
    }
};

// A single write may take less than it was given, so the loop goes on with the rest: if 100000 of
// 131072 bytes are taken, the next call offers the remaining 31072. A call interrupted by a signal
// is repeated, and other errors raise with the file's name.
void WriteEffectBlock(const TTempFile& file, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(file.fd, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(Format(_("Error writing %s: %s"), file.name, SystemErrorText(errno)));
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
}

} // namespace

TRef<IStream>
TBaseBassAudioEffect::ProcessFile(const TRef<IStream>& iFile,
                                  const TRef<IProgressIndicator>& iProgressIndicator) {
    if (!iFile)
        throw ELogicError("ProcessFile needs a file");
    TRef<IProgressIndicator> progress = iProgressIndicator;
    if (!progress)
        progress = TRef<IProgressIndicator>(new TDummyProgressIndicator());
    TUpdateBracket bracket(this);

    // Device 0 is the "no sound" device of BASS. The channel is only decoded, so no sound card is
    // needed.
    sound::SetDevice(0);
    TEffectDecodeStream stream;
    // The channel gets iFile as a plain pointer without a reference, so the caller's reference has
    // to last until the channel is freed at the end of this method.
    stream.handle = sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER,
                                                sound::STREAM_DECODE | sound::SAMPLE_FLOAT,
                                                &BassStreamFileProcs(), iFile.get());
    if (!stream.handle)
        RaiseBassError("BASS_StreamCreateFileUser");
    sound::TChannelInfo info;
    CheckBass("BASS_ChannelGetInfo", sound::ChannelGetInfo(stream.handle, info));
    const sound::QWORD length = sound::ChannelGetLength(stream.handle, sound::POS_BYTE);

    // An effect may run a scan of its own on the same indicator, so title, maximum and start are
    // set afresh after it.
    ApplyEffect(stream.handle, progress);

    progress->SetTitle(_("Processing..."));
    progress->SetMax(kProgressMax);
    progress->StartProgress();
    std::unique_ptr<TTempFileStream> output;
    try {
        const TTempFile file = CreateTempFile(CacheDirectory(), ".tmp");
        // Owned from here on: a failure below deletes the file with it.
        output = std::make_unique<TTempFileStream>(file);
        std::vector<uint8_t> buffer(kBlockSize);
        // No real progress value is -1, so the first call of ShowProgress reports even a 0.
        int32_t shown = -1;
        // Cancelling ends the loop without an error, and what was rendered up to then is still
        // answered as a WAV.
        while (!progress->WasCanceled() &&
               sound::ChannelIsActive(stream.handle) == sound::ACTIVE_PLAYING) {
            const int32_t count = sound::ChannelGetData(stream.handle, buffer.data(), kBlockSize);
            if (count < 0) {
                // The end can also show up as an error of the read, after the channel was still
                // reported as active. Only this code ends the loop quietly.
                if (sound::ErrorGetCode() == sound::ERROR_ENDED)
                    break;
                RaiseBassError("BASS_ChannelGetData");
            }
            if (count == 0)
                break; // a file decoder that delivers nothing has ended
            WriteEffectBlock(file, buffer.data(), static_cast<size_t>(count));
            ShowProgress(*progress, stream.handle, length, shown);
        }
    } catch (...) {
        progress->StopProgress();
        throw;
    }
    progress->StopProgress();
    // Writing left the file at its end, and the WAV has to read the samples from the first byte.
    output->Seek(0, TSeekOrigin::soBeginning);
    auto samples = MakeRef<TKestrovaStreamAdapter>(std::move(output));
    return TRef<IStream>(New<TVirtualWAVFile>(Instance(), static_cast<int32_t>(info.freq),
                                              static_cast<int32_t>(info.chans), vsfFloat32,
                                              TRef<IStream>(samples.get()))
                             .get());
}

// The effect's handle is not kept: BASS frees an effect together with its channel.
void TBaseBassAudioEffect::AttachFX(sound::HSTREAM iStream, uint32_t iType,
                                    const void* iParameters) {
    const sound::HFX fx = sound::ChannelSetFX(iStream, iType, 0);
    if (!fx)
        RaiseBassError("BASS_ChannelSetFX");
    CheckBass("BASS_FXSetParameters", sound::FXSetParameters(fx, iParameters));
}

void TBaseBassAudioEffect::ShowProgress(IProgressIndicator& iProgress, sound::HSTREAM iStream,
                                        sound::QWORD iLength, int32_t& ioShown) {
    const sound::QWORD position = sound::ChannelGetPosition(iStream, sound::POS_BYTE);
    int32_t value = 0;
    // A length or position with all bits set is unknown, and a length of 0 would divide by zero;
    // the value then stays 0. Position 500 of 4000 is a share of 0.125, which gives the value 125
    // and the text "12.5%".
    if (iLength != 0 && iLength != ~sound::QWORD{0} && position != ~sound::QWORD{0}) {
        const double share = static_cast<double>(position) / static_cast<double>(iLength);
        value = static_cast<int32_t>(
            std::clamp(std::nearbyint(share * kProgressMax), 0.0, double{kProgressMax}));
    }
    if (value == ioShown)
        return;
    ioShown = value;
    iProgress.SetPosition(value);
    iProgress.SetCurrentItem(Format("%.1f", value / 10.0) + "%");
}

std::string TBaseBassAudioEffect::CacheDirectory() {
    TRef<IFileManager> manager = Instance()->GetFileManager();
    // The cast gives null for a null manager as well as for one of another class, and the general
    // temporary folder serves then.
    if (auto* files = dynamic_cast<TFileManager*>(manager.get()))
        return files->GetCacheDirectory();
    return GetTempFolder();
}

} // namespace kestrova
