#pragma once
// TFFmpegDecoder: the one FFmpeg open path of the sound layer. It opens a file by path, the
// system's own stream through an AVIOContext, or a network stream, finds the audio, and decodes
// it to interleaved 32-bit float frames at the source's own rate and channel count, with exact
// lengths and frame-exact seeks. Not thread-safe: its owner serialises all calls.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVInputFormat;

namespace kestrova::sound::internal {

struct TOpenRequest {
    std::string url;             // the path or URL; for a custom context only its name
    AVIOContext* io = nullptr;   // a custom context to read (not owned), or null
    std::string whitelist;       // protocols the demuxer may open, also nested ones
    std::vector<std::pair<std::string, std::string>> options; // protocol options
    const AVInputFormat* format = nullptr; // the demuxer, when known ahead
    AVIOInterruptCB interrupt{nullptr, nullptr};
    bool local = true;    // a file or the system's stream: its length can be counted
    bool prescan = false; // index every packet at open (exact seeks without a table of contents)
};

class TFFmpegDecoder {
public:
    ~TFFmpegDecoder();
    TFFmpegDecoder(const TFFmpegDecoder&) = delete;
    TFFmpegDecoder& operator=(const TFFmpegDecoder&) = delete;

    // Opens and probes; returns 0 or FFmpeg's error (AVERROR), with decoder set on success.
    static int Open(const TOpenRequest& request, std::unique_ptr<TFFmpegDecoder>& decoder);

    uint32_t SampleRate() const { return m_sampleRate; }
    uint32_t Channels() const { return m_channels; }
    uint32_t Kind() const { return m_kind; }
    uint32_t OrigRes() const { return m_origRes; }
    int64_t Length() const { return m_length; } // frames; -1 when not known (endless streams)
    bool Seekable() const;
    bool Ended() const { return m_ended && m_pending.empty(); }
    int LastError() const { return m_lastError; } // the AVERROR that ended decoding, 0 at a clean end
    AVFormatContext* Format() const { return m_format; }

    // Appends the next decoded frames to out; false at the end of the stream or a fatal error.
    bool DecodeInto(std::vector<float>& out);
    // Positions at frame (0 .. Length()); the next DecodeInto starts exactly there. False when
    // the stream cannot be positioned there.
    bool SeekToFrame(int64_t frame);

private:
    TFFmpegDecoder();
    int OpenStream(const TOpenRequest& request);
    int64_t ExactLength(const TOpenRequest& request);
    int64_t CountPackets();
    bool SeekFrom(int64_t target, int64_t preroll);
    // Converts the decoded frame and appends what lies at or after m_dropUntil and before the
    // end of the stream.
    bool AppendFrame(std::vector<float>& out);
    int64_t FramePosition(int64_t timestamp) const;

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_streamIndex = -1;
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    uint32_t m_kind = 0;
    uint32_t m_origRes = 0;
    int64_t m_length = -1;
    int64_t m_startTimestamp = 0; // of frame 0 in the stream's time base
    bool m_lossless = false;      // no decoder state reaches across packets: no pre-roll
    int64_t m_nextFrame = 0;      // the position of the next frame handed out
    int64_t m_dropUntil = 0;      // after a seek: frames before this one are dropped
    bool m_resync = false;        // after a seek: take the position from the next timestamp
    bool m_draining = false;
    bool m_ended = false;
    int m_lastError = 0;
    int64_t m_landedAt = 0;       // after a seek: the position of the first decoded frame
    std::vector<float> m_pending; // decoded while a seek checked where it landed
    std::vector<float> m_convert;
    int m_resamplerFormat = -1;
};

} // namespace kestrova::sound::internal
