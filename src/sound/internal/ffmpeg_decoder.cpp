#include "sound/internal/ffmpeg_decoder.h"

#include "sound/internal/mpeg_audio_header.h"
#include "sound/stream_kind.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <mutex>

namespace kestrova::sound::internal {

namespace {

// Frames decoded before a seek target and dropped, so that codecs whose output depends on
// earlier packets (MP3's bit reservoir, overlapping transforms) give exactly the samples of a
// decode from the start.
constexpr int64_t kLossyPreroll = 8192;
constexpr int kSeekRetries = 4;
constexpr int64_t kNetworkProbeBytes = 32 * 1024;
constexpr int64_t kNetworkAnalyzeMicroseconds = 300 * 1000;

void QuietFFmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

bool IsMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

} // namespace

TFFmpegDecoder::TFFmpegDecoder() = default;

TFFmpegDecoder::~TFFmpegDecoder() {
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format); // leaves a custom context to its owner
}

int TFFmpegDecoder::Open(const TOpenRequest& request, std::unique_ptr<TFFmpegDecoder>& decoder) {
    QuietFFmpeg();
    std::unique_ptr<TFFmpegDecoder> opened(new TFFmpegDecoder());
    if (int error = opened->OpenStream(request); error < 0) return error;
    decoder = std::move(opened);
    return 0;
}

int TFFmpegDecoder::OpenStream(const TOpenRequest& request) {
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_format = avformat_alloc_context();
    if (!m_frame || !m_packet || !m_format) return AVERROR(ENOMEM);
    if (request.io) {
        m_format->pb = request.io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    m_format->interrupt_callback = request.interrupt;
    if (!request.local) {
        // A network stream starts as soon as its first frames tell the format: FFmpeg would
        // otherwise read seconds of a live stream (at its own pace) before the open returns.
        m_format->probesize = kNetworkProbeBytes;
        m_format->max_analyze_duration = kNetworkAnalyzeMicroseconds;
    }

    AVDictionary* options = nullptr;
    // An empty list would mean "any protocol"; "none" matches none.
    av_dict_set(&options, "protocol_whitelist", request.whitelist.empty() ? "none" : request.whitelist.c_str(), 0);
    for (const auto& [key, value] : request.options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    int error = avformat_open_input(&m_format, request.url.c_str(), request.format, &options);
    av_dict_free(&options);
    if (error < 0) return error; // the context was freed
    if ((error = avformat_find_stream_info(m_format, nullptr)) < 0) return error;

    m_streamIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_streamIndex < 0) return AVERROR_STREAM_NOT_FOUND;
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (static_cast<int>(i) != m_streamIndex) m_format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = m_format->streams[m_streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;

    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return AVERROR_DECODER_NOT_FOUND;
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec) return AVERROR(ENOMEM);
    if ((error = avcodec_parameters_to_context(m_codec, parameters)) < 0) return error;
    m_codec->pkt_timebase = stream->time_base;
    if ((error = avcodec_open2(m_codec, codec, nullptr)) < 0) return AVERROR_DECODER_NOT_FOUND;
    if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0) return AVERROR_INVALIDDATA;

    m_sampleRate = static_cast<uint32_t>(m_codec->sample_rate);
    m_channels = static_cast<uint32_t>(m_codec->ch_layout.nb_channels);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    m_lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    if (m_lossless)
        m_origRes = static_cast<uint32_t>(parameters->bits_per_raw_sample ? parameters->bits_per_raw_sample
                                                                          : parameters->bits_per_coded_sample);
    m_kind = StreamKindOf(m_format->iformat->name, avcodec_get_name(parameters->codec_id), parameters->codec_tag);
    m_startTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    m_length = ExactLength(request);
    return 0;
}

int64_t TFFmpegDecoder::ExactLength(const TOpenRequest& request) {
    AVStream* stream = m_format->streams[m_streamIndex];
    const AVRational frameBase{1, static_cast<int>(m_sampleRate)};
    if (request.local) {
        // MPEG audio: the Xing/LAME header knows the count; without one, or for a prescan,
        // the packets are counted (the demuxer would only estimate from the bit rate).
        if (IsMpegAudio(stream->codecpar->codec_id)) {
            if (!request.prescan) {
                if (int64_t count = ReadXingSampleCount(m_format->pb); count >= 0) return count;
            }
            return CountPackets();
        }
        if (request.prescan || m_format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            return CountPackets();
    } else if (m_format->pb && avio_size(m_format->pb) < 0) {
        return -1; // a live stream without a length
    }
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, frameBase);
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        return av_rescale_q(m_format->duration, AV_TIME_BASE_Q, frameBase);
    return -1;
}

// One pass over the packets: their durations less the samples the demuxer tells the decoder to
// skip at the start and discard at the end. FFmpeg indexes every packet on the way, so later
// seeks find their packet without reading again.
int64_t TFFmpegDecoder::CountPackets() {
    AVStream* stream = m_format->streams[m_streamIndex];
    int64_t duration = 0, skipped = 0, first = AV_NOPTS_VALUE;
    while (av_read_frame(m_format, m_packet) >= 0) {
        if (m_packet->stream_index == m_streamIndex) {
            if (first == AV_NOPTS_VALUE) first = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            duration += m_packet->duration;
            size_t size = 0;
            if (const uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
                skip && size >= 8)
                skipped += int64_t{AV_RL32(skip)} + AV_RL32(skip + 4);
        }
        av_packet_unref(m_packet);
    }
    av_seek_frame(m_format, m_streamIndex, first != AV_NOPTS_VALUE ? first : m_startTimestamp, AVSEEK_FLAG_BACKWARD);
    return av_rescale_q(duration, stream->time_base, AVRational{1, static_cast<int>(m_sampleRate)}) - skipped;
}

bool TFFmpegDecoder::Seekable() const {
    return m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

int64_t TFFmpegDecoder::FramePosition(int64_t timestamp) const {
    const AVStream* stream = m_format->streams[m_streamIndex];
    return av_rescale_q_rnd(timestamp - m_startTimestamp, stream->time_base,
                            AVRational{1, static_cast<int>(m_sampleRate)}, AV_ROUND_NEAR_INF);
}

bool TFFmpegDecoder::DecodeInto(std::vector<float>& out) {
    if (!m_pending.empty()) {
        out.insert(out.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
        return true;
    }
    while (!m_ended) {
        int result = avcodec_receive_frame(m_codec, m_frame);
        if (result == 0) {
            const bool appended = AppendFrame(out);
            av_frame_unref(m_frame);
            if (appended) return true;
            continue;
        }
        if (result != AVERROR(EAGAIN) || m_draining) {
            if (result != AVERROR_EOF && result != AVERROR(EAGAIN)) m_lastError = result;
            m_ended = true;
            break;
        }
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            if (result != AVERROR_EOF) m_lastError = result;
            avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_streamIndex) avcodec_send_packet(m_codec, m_packet); // a broken packet is skipped
        av_packet_unref(m_packet);
    }
    return false;
}

bool TFFmpegDecoder::AppendFrame(std::vector<float>& out) {
    const int64_t count = m_frame->nb_samples;
    if (m_resync) {
        if (m_frame->best_effort_timestamp != AV_NOPTS_VALUE) m_nextFrame = FramePosition(m_frame->best_effort_timestamp);
        m_landedAt = m_nextFrame;
        m_resync = false;
    }
    const int64_t start = m_nextFrame;
    m_nextFrame += count;
    const int64_t from = std::clamp<int64_t>(m_dropUntil - start, 0, count);
    int64_t to = count;
    if (m_length >= 0 && start + to >= m_length) {
        to = std::max<int64_t>(0, m_length - start);
        m_ended = true; // what follows is the encoder's padding
    }
    if (to <= from) return false;

    if (!m_resampler || m_resamplerFormat != m_frame->format) {
        swr_free(&m_resampler);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(m_channels));
        if (m_frame->ch_layout.nb_channels != static_cast<int>(m_channels) ||
            swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_FLT, m_frame->sample_rate, &layout,
                                static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_resampler) < 0) {
            m_lastError = AVERROR(EINVAL); // a stream that changes its channel count midway
            m_ended = true;
            return false;
        }
        m_resamplerFormat = m_frame->format;
    }
    m_convert.resize(static_cast<size_t>(count) * m_channels);
    auto* converted = reinterpret_cast<uint8_t*>(m_convert.data());
    const int done = swr_convert(m_resampler, &converted, static_cast<int>(count),
                                 const_cast<const uint8_t**>(m_frame->extended_data), static_cast<int>(count));
    if (done < to) to = std::max(from, static_cast<int64_t>(done));
    out.insert(out.end(), m_convert.begin() + from * m_channels, m_convert.begin() + to * m_channels);
    return to > from;
}

bool TFFmpegDecoder::SeekFrom(int64_t target, int64_t preroll) {
    const AVStream* stream = m_format->streams[m_streamIndex];
    // The pre-roll may reach before frame 0: into an AAC priming frame, for instance, whose
    // packet the decoder needs although its samples are skipped.
    const int64_t from = target - preroll;
    const int64_t timestamp =
        m_startTimestamp + av_rescale_q(from, AVRational{1, static_cast<int>(m_sampleRate)}, stream->time_base);
    int result = av_seek_frame(m_format, m_streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0 && from < 0) result = av_seek_frame(m_format, m_streamIndex, m_startTimestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0) result = avformat_seek_file(m_format, m_streamIndex, INT64_MIN, timestamp, timestamp, 0);
    if (result < 0) return false;
    avcodec_flush_buffers(m_codec);
    m_pending.clear();
    m_draining = false;
    m_ended = false;
    m_lastError = 0;
    m_resync = true;
    m_landedAt = std::max<int64_t>(from, 0);
    m_nextFrame = m_landedAt;
    m_dropUntil = target;
    return true;
}

bool TFFmpegDecoder::SeekToFrame(int64_t frame) {
    if (frame < 0 || (m_length >= 0 && frame > m_length)) return false;
    int64_t preroll = m_lossless ? 0 : kLossyPreroll;
    for (int attempt = 0; attempt < kSeekRetries; ++attempt) {
        if (!SeekFrom(frame, preroll)) return false;
        // The first frame tells where the demuxer landed; one after the target means the seek
        // fell short of its pre-roll (an inexact index), so it goes further back.
        if (!DecodeInto(m_pending) || m_landedAt <= frame || frame - preroll <= 0) return true;
        preroll = preroll * 4 + m_sampleRate;
    }
    return true;
}

} // namespace kestrova::sound::internal
