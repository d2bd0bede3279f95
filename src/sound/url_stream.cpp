// Opening network streams: http and https only, .pls and .m3u answers resolved here to their
// first http or https entry, TLS certificates verified, the demuxer chosen from the Content-Type.
#include "core/clock.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/internal/open_error.h"
#include "sound/internal/sound_config.h"
#include "sound/internal/url_channel.h"
#include "sound/internal/url_resolver.h"
#include "sound/sound.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>

namespace kestrova::sound {

using namespace internal;

namespace {

// Counts opened addresses, the caller's included. Depth runs from 0 to 3, so the fourth address
// may still be a stream, but a fourth playlist ends the open with ERROR_FILEOPEN.
constexpr int kMaxPlaylistDepth = 4;
constexpr int kMaxPlaylistBytes = 64 * 1024;
constexpr const char* kSystemCAFile = "/etc/ssl/certs/ca-certificates.crt";

using TOptions = std::vector<std::pair<std::string, std::string>>;

TOptions NetOptions(const TNetSettings& settings) {
    TOptions options{
        {"protocol_whitelist", kNetworkWhitelist},
        {"user_agent", settings.agent},
        {"icy", "1"},
        // FFmpeg leaves certificates unchecked unless told; redirects and playlist entries
        // reuse these options, so https is verified wherever it turns up.
        {"tls_verify", "1"},
        {"ca_file", settings.caFile.empty() ? kSystemCAFile : settings.caFile},
    };
    // FFmpeg takes this option in microseconds: 2500 ms becomes 2500000. The product is formed in
    // 64 bits so that a long time-out does not overflow. With 0 the option is left out.
    if (settings.readTimeout > 0) options.emplace_back("timeout", std::to_string(settings.readTimeout * int64_t{1000}));
    return options;
}

// Reduces the Content-Type to its bare lower-case type, so "Audio/MPEG; charset=utf-8" becomes
// "audio/mpeg". The result is empty when the server named none.
std::string MimeType(AVIOContext* io) {
    uint8_t* value = nullptr;
    // The option belongs to the HTTP protocol below the AVIOContext, so the search has to include
    // the children.
    if (av_opt_get(io, "mime_type", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value) return {};
    std::string type(reinterpret_cast<const char*>(value));
    av_free(value);
    type = type.substr(0, type.find(';'));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

std::string ReadText(AVIOContext* io) {
    std::string text(kMaxPlaylistBytes, '\0');
    int total = 0;
    // One read may deliver less than asked for, hence the loop. The end of the data, an error or
    // the size limit stops it, and what arrived until then is kept.
    while (total < kMaxPlaylistBytes) {
        const int n = avio_read(io, reinterpret_cast<unsigned char*>(text.data()) + total, kMaxPlaylistBytes - total);
        if (n <= 0) break;
        total += n;
    }
    text.resize(static_cast<size_t>(total));
    return text;
}

int OpenIO(const std::string& url, const TOptions& options, TNetInterrupt& interrupt, AVIOContext*& io) {
    AVDictionary* dictionary = nullptr;
    // Built anew for each open, because avio_open2 takes out the options it used and leaves the
    // rest, which is freed below on success and failure alike.
    for (const auto& [key, value] : options) av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    // FFmpeg copies this structure but not the object it points to, so interrupt must outlive the
    // opened context.
    const AVIOInterruptCB callback{&TNetInterrupt::Check, &interrupt};
    const int error = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &callback, &dictionary);
    av_dict_free(&dictionary);
    return error;
}

HSTREAM AddStream(std::unique_ptr<TFFmpegDecoder> decoder, std::unique_ptr<TAvioAdapter> io, uint32_t flags,
                  const std::string& url, std::shared_ptr<TNetInterrupt> interrupt, const TNetSettings& settings) {
    // Has to come before the move below, which leaves this pointer null.
    interrupt->deadline.store(0); // from now on only the read time-out applies
    auto channel = std::make_shared<TUrlChannel>(std::move(decoder), std::move(io), flags, url, std::move(interrupt),
                                                 settings.buffer, settings.prebuffer);
    TReadAheadPool::Instance().Add(channel);
    const HSTREAM handle = AddHandle(channel);
    channel->Start();
    return Succeed(handle);
}

} // namespace

// Follows playlists in a loop until an address answers with a stream or an HLS playlist; each pass
// either returns or replaces current with the next entry. The channel is given the caller's url,
// not the entry it ended at.
HSTREAM StreamCreateURL(const std::string& url, uint32_t flags) {
    if (!IsNetworkURL(url)) return Fail(ERROR_FILEOPEN, HSTREAM{0});
    const TNetSettings settings = NetSettings();
    const TOptions options = NetOptions(settings);
    // Declared before the contexts and decoders that point to it, so on a failed return it is
    // destroyed after them. On success the channel shares its ownership.
    auto interrupt = std::make_shared<TNetInterrupt>();
    // Set once, outside the loop, so the whole chain shares it: with 5000 ms, a playlist that took
    // 2000 leaves 3000 for its entry.
    interrupt->deadline.store(TickCount64() + settings.connectTimeout);

    TOpenRequest request;
    request.whitelist = kNetworkWhitelist;
    request.local = false;
    request.interrupt = AVIOInterruptCB{&TNetInterrupt::Check, interrupt.get()};
    std::string current = url;
    for (int depth = 0;; ++depth) {
        AVIOContext* opened = nullptr;
        if (int error = OpenIO(current, options, *interrupt, opened); error < 0)
            return Fail(NetworkError(error), HSTREAM{0});
        auto io = std::make_unique<TAvioAdapter>(opened);
        const std::string mimeType = MimeType(opened);
        if (!IsPlaylistAnswer(mimeType, current)) {
            const std::string demuxer = DemuxerForMimeType(mimeType);
            request.url = current;
            request.io = opened;
            // A null format names no demuxer and leaves FFmpeg to probe the content.
            request.format = demuxer.empty() ? nullptr : av_find_input_format(demuxer.c_str());
            std::unique_ptr<TFFmpegDecoder> decoder;
            if (int error = TFFmpegDecoder::Open(request, decoder); error < 0) {
                const int32_t code = NetworkError(error);
                // ERROR_FILEOPEN says little here, as the address did open, so the error is then
                // read as a format error. Other network codes pass unchanged.
                return Fail(code == ERROR_FILEOPEN ? FormatError(error) : code, HSTREAM{0});
            }
            return AddStream(std::move(decoder), std::move(io), flags, url, interrupt, settings);
        }
        const std::string text = ReadText(opened);
        // The text is already copied, so the playlist's connection is let go before the next
        // address is opened.
        io.reset();
        if (IsHlsPlaylist(text)) {
            // FFmpeg's demuxer fetches the segments, under the same whitelist and options.
            request.url = current;
            // request.io is still null, because only the branch above sets it and that branch
            // returns. The demuxer therefore opens the address itself and needs the options too.
            request.format = av_find_input_format("hls");
            request.options = options;
            std::unique_ptr<TFFmpegDecoder> decoder;
            if (int error = TFFmpegDecoder::Open(request, decoder); error < 0) {
                const int32_t code = NetworkError(error);
                return Fail(code == ERROR_TIMEOUT || code == ERROR_NONET ? code : ERROR_FILEOPEN, HSTREAM{0});
            }
            return AddStream(std::move(decoder), nullptr, flags, url, interrupt, settings);
        }
        // Tested after HLS, which therefore plays even while CONFIG_NET_PLAYLIST is 0.
        if (!settings.resolvePlaylists) return Fail(ERROR_FILEFORM, HSTREAM{0});
        current = FirstNetworkEntry(text);
        if (current.empty() || depth + 1 >= kMaxPlaylistDepth) return Fail(ERROR_FILEOPEN, HSTREAM{0});
    }
}

} // namespace kestrova::sound
