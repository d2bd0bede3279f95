#pragma once
// TAvioAdapter: the FFmpeg AVIOContext a decoder reads, owned for the decoder's life: either one
// that reads through the four file procedures (the system's own streams, with no protocol of
// FFmpeg's at all), or one FFmpeg opened for a path or URL under a protocol whitelist.

#include "sound/sound.h"

#include <cstdint>

struct AVIOContext;

namespace kestrova::sound::internal {

class TAvioAdapter {
public:
    TAvioAdapter(const TFileProcs& procs, void* user);
    // Takes over a context opened by avio_open2.
    explicit TAvioAdapter(AVIOContext* opened) : m_context(opened) {}
    ~TAvioAdapter();
    TAvioAdapter(const TAvioAdapter&) = delete;
    TAvioAdapter& operator=(const TAvioAdapter&) = delete;

    AVIOContext* Context() const { return m_context; }
    // Someone else read the stream (the tag reader): seek before the next read.
    void ForgetPosition() { m_positionKnown = false; }

private:
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    TFileProcs m_procs{};
    void* m_user = nullptr;
    AVIOContext* m_context = nullptr;
    int64_t m_position = 0;
    bool m_positionKnown = true;
};

} // namespace kestrova::sound::internal
