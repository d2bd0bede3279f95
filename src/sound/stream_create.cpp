// Creating and freeing streams: files, the system's own streams and user streams. Network
// streams are opened in url_stream.cpp.
#include "sound/graph/device_select.h"
#include "sound/graph/mixer_channel.h"
#include "sound/graph/playback.h"
#include "sound/graph/push_stream.h"
#include "sound/graph/sync_list.h"
#include "sound/internal/decoder_channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/pulse/playback_devices.h"
#include "sound/internal/open_error.h"
#include "sound/internal/user_channel.h"
#include "sound/sound.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

namespace kestrova::sound {

using namespace internal;

namespace {

// Decodes what io reads; whitelist names the protocols nested opens may use (none when empty).
HSTREAM OpenDecoder(std::unique_ptr<TAvioAdapter> io, uint32_t flags, const std::string& filename,
                    const std::string& whitelist, const TFileProcs* procs, void* user) {
    TOpenRequest request;
    request.url = filename;
    request.io = io->Context();
    request.whitelist = whitelist;
    request.prescan = (flags & STREAM_PRESCAN) != 0;
    std::unique_ptr<TFFmpegDecoder> decoder;
    if (int error = TFFmpegDecoder::Open(request, decoder); error < 0) return Fail(FormatError(error), HSTREAM{0});
    auto channel = std::make_shared<TDecoderChannel>(std::move(decoder), std::move(io), flags, filename,
                                                     kReadAheadSeconds);
    channel->SetTagSource(procs, user);
    TReadAheadPool::Instance().Add(channel);
    TReadAheadPool::Instance().Request(*channel);
    return Succeed(AddHandle(channel));
}

} // namespace

bool SetDevice(uint32_t device) {
    // Registered outputs and device 0 first, then the sink devices, which are the thread's own.
    if (SelectDevice(device) == 0) {
        pulse::ClearCurrentSinkDevice();
        return Succeed(true);
    }
    const int32_t error = pulse::SelectSinkDevice(device);
    return error ? Fail(error, false) : Succeed(true);
}

int32_t ErrorGetCode() { return LastError(); }

HSTREAM StreamCreateFile(const std::string& path, uint32_t flags) {
    if (path.empty()) return Fail(ERROR_FILEOPEN, HSTREAM{0});
    // Through the file protocol only: a text that looks like a URL names a local file.
    AVIOContext* opened = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int error = avio_open2(&opened, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (error < 0) return Fail(ERROR_FILEOPEN, HSTREAM{0});
    return OpenDecoder(std::make_unique<TAvioAdapter>(opened), flags, path, "file", nullptr, nullptr);
}

HSTREAM StreamCreateFileUser(uint32_t system, uint32_t flags, const TFileProcs* procs, void* user) {
    if (system != STREAMFILE_NOBUFFER || !procs || !procs->read || !procs->seek || !procs->length)
        return Fail(ERROR_ILLPARAM, HSTREAM{0});
    return OpenDecoder(std::make_unique<TAvioAdapter>(*procs, user), flags, std::string(), std::string(), procs,
                       user);
}

HSTREAM StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, STREAMPROC proc, void* user) {
    if (freq == 0 || chans == 0 || chans > 32) return Fail(ERROR_ILLPARAM, HSTREAM{0});
    std::shared_ptr<TChannel> channel;
    if (proc == STREAMPROC_DUMMY)
        channel = std::make_shared<TDummyChannel>(freq, chans, flags);
    else if (proc == STREAMPROC_PUSH)
        channel = std::make_shared<TPushChannel>(freq, chans, flags);
    else
        channel = std::make_shared<TProcedureChannel>(freq, chans, flags, proc, user);
    return Succeed(AddHandle(channel));
}

bool StreamFree(HSTREAM handle) {
    std::shared_ptr<TChannel> channel = RemoveHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    DetachFromOutput(*channel);
    channel->Syncs().Clear(); // events of it still queued are skipped
    TMixerChannel::Unplug(*channel);
    channel->Stop();
    return Succeed(true);
}

} // namespace kestrova::sound
