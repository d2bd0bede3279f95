/*
 * Plays a decoded source through a ring buffer that is filled ahead of the reader. Pool workers
 * call FillAhead, which decodes into the ring under the decode lock; ReadFrames empties it under
 * the read lock and asks for more when it runs low. Samples that do not fit wait in a carry
 * buffer. Where both locks are needed, the read lock is taken first. A seek must drop ring and
 * carry together, or old samples would be heard at the new position.
 */
#include "sound/internal/decoder_channel.h"

#include "sound/raw_tags.h"
#include "sound/realtime_thread.h"

#include <algorithm>

namespace kestrova::sound::internal {

namespace {
// How far back an inline jump may go without a seek.
constexpr double kJumpHistorySeconds = 0.25;
} // namespace

// The base class reads the decoder parameter before it is moved; the initialisers after the move
// go through m_decoder, so it has to be initialised before them. Ring sizes count samples, not
// frames: at 48000 Hz in stereo, the jump history is 12000 frames or 24000 samples.
TDecoderChannel::TDecoderChannel(std::unique_ptr<TFFmpegDecoder> decoder, std::unique_ptr<TAvioAdapter> io,
                                 uint32_t flags, std::string filename, double ringSeconds)
    : TChannel(decoder->SampleRate(), decoder->Channels(), flags, decoder->Kind()), m_decoder(std::move(decoder)),
      m_io(std::move(io)),
      m_ring(static_cast<size_t>(ringSeconds * m_decoder->SampleRate()) * m_decoder->Channels(),
             static_cast<size_t>(kJumpHistorySeconds * m_decoder->SampleRate()) * m_decoder->Channels()),
      m_filename(std::move(filename)), m_length(m_decoder->Length()), m_origRes(m_decoder->OrigRes()) {}

TDecoderChannel::~TDecoderChannel() {
    TReadAheadPool::Instance().Remove(this);
    CloseSource();
}

void TDecoderChannel::CloseSource() {
    m_decoder.reset(); // before the context it reads through
    m_io.reset();
}

TChannelInfo TDecoderChannel::Info() const {
    TChannelInfo info = TChannel::Info();
    info.origres = m_origRes;
    info.filename = m_filename;
    return info;
}

void TDecoderChannel::SetTagSource(const TFileProcs* procs, void* user) {
    if (procs) m_tagProcs = *procs;
    m_tagUser = user;
}

int32_t TDecoderChannel::GetAvailable(int32_t& bytes) {
    // The ring counts single samples: 9600 of them in stereo are 4800 frames, or 19200 bytes in
    // 16-bit format.
    bytes = static_cast<int32_t>(m_ring.Available() / Channels() * BytesPerFrame());
    return 0;
}

int32_t TDecoderChannel::GetLength(int64_t& frames) const {
    frames = m_length;
    return m_length < 0 ? ERROR_NOTAVAIL : 0;
}

uint32_t TDecoderChannel::IsActive() const {
    // The channel counts as playing after the decoder's end until the ring has been read out.
    return SourceEnded() && RingEmpty() ? ACTIVE_STOPPED : ACTIVE_PLAYING;
}

int32_t TDecoderChannel::SetPosition(int64_t frame) {
    // A frame equal to the length is accepted, which places the position at the very end; an
    // unknown length (negative) leaves the upper limit to the decoder.
    if (frame < 0 || (m_length >= 0 && frame > m_length)) return ERROR_POSITION;
    std::lock_guard reading(m_readLock);
    std::lock_guard decoding(m_decodeLock);
    if (m_stopped) return ERROR_NOTAVAIL;
    if (!m_decoder->Seekable() || !m_decoder->SeekToFrame(frame)) return m_decoder->Seekable() ? ERROR_POSITION : ERROR_NOTAVAIL;
    m_ring.Clear();
    m_carry.clear();
    m_carryOffset = 0;
    // Without this reset, a channel that had reached its end would go on reporting it after a seek
    // back.
    m_sourceEnded.store(false, std::memory_order_release);
    SetPositionFrames(frame);
    TReadAheadPool::Instance().Request(*this);
    return 0;
}

// Goes back only, by giving already read samples to the reader again, with no decoder involved.
// From frame 100000 to 97600 in stereo, the ring is rewound by 4800 samples; the position stays as
// it was if the ring cannot go back that far.
int32_t TDecoderChannel::JumpInline(int64_t frame) {
    const int64_t now = Position();
    if (frame > now || !m_ring.Rewind(static_cast<size_t>(now - frame) * Channels())) return ERROR_POSITION;
    SetPositionFrames(frame);
    return 0;
}

int32_t TDecoderChannel::GetTags(uint32_t type, std::vector<std::string>& lines) {
    if (type == TAG_META) return ERROR_NOTAVAIL;
    bool found;
    if (m_tagProcs) {
        std::lock_guard decoding(m_decodeLock); // the decoder reads the same stream
        if (m_stopped) return ERROR_NOTAVAIL;
        found = ReadRawTags(*m_tagProcs, m_tagUser, Info().ctype, type, lines);
        if (m_io) m_io->ForgetPosition();
    } else {
        found = !m_filename.empty() && ReadRawTags(m_filename, Info().ctype, type, lines);
    }
    return found ? 0 : ERROR_NOTAVAIL;
}

// Decodes until about wanted samples were added or the ring is full; the callers hold the decode
// lock. False means that the source ended or was stopped, though samples may have been added
// before that.
bool TDecoderChannel::Produce(size_t wanted) {
    if (m_stopped) {
        m_sourceEnded.store(true, std::memory_order_release);
        return false;
    }
    for (size_t added = 0; m_ring.Space() > 0 && added < wanted;) {
        if (m_carryOffset == m_carry.size()) {
            m_carry.clear();
            m_carryOffset = 0;
            if (!m_decoder->DecodeInto(m_carry)) {
                m_sourceEnded.store(true, std::memory_order_release);
                return false;
            }
        }
        // The ring may take only part of a decoded block: with room for 1000 of 2048 samples, the
        // other 1048 stay in the carry and go first next time.
        const size_t written = m_ring.Write(m_carry.data() + m_carryOffset, m_carry.size() - m_carryOffset);
        m_carryOffset += written;
        added += written;
        m_produced.fetch_add(written, std::memory_order_acq_rel);
    }
    return true;
}

void TDecoderChannel::FillAhead() {
    std::unique_lock decoding(m_decodeLock, std::try_to_lock);
    if (!decoding) return; // a reader decodes in place right now
    // Checked under the decode lock, under which DeferReadAhead sets the flag, so no fill starts
    // once that call has returned until reading ahead is resumed.
    if (m_deferred.load(std::memory_order_acquire)) return;
    Produce(m_ring.Capacity());
}

void TDecoderChannel::DeferReadAhead() {
    std::lock_guard reading(m_readLock);
    std::lock_guard decoding(m_decodeLock);
    m_deferred.store(true, std::memory_order_release);
    if (m_stopped || (m_ring.Available() == 0 && m_carryOffset == m_carry.size())) return;
    // A fill ran since the last seek: the decoder goes back to the reader's frame and the ring
    // lets go of what it held. A source that cannot seek keeps it.
    if (!m_decoder->Seekable() || !m_decoder->SeekToFrame(Position())) return;
    m_ring.Clear();
    m_carry.clear();
    m_carryOffset = 0;
    m_sourceEnded.store(false, std::memory_order_release);
}

bool TDecoderChannel::ResumeReadAhead() {
    // The exchange lets just one of several callers see the flag set and ask for the fill.
    if (!m_deferred.exchange(false, std::memory_order_acq_rel)) return false;
    TReadAheadPool::Instance().Request(*this);
    return true;
}

void TDecoderChannel::Stop() {
    TReadAheadPool::Instance().Remove(this);
    // A worker may have taken this channel just before; it finds it stopped once it gets the lock.
    std::lock_guard decoding(m_decodeLock);
    // From here on Produce returns before touching the decoder, and seeks are refused.
    m_stopped = true;
    m_sourceEnded.store(true, std::memory_order_release);
}

void TDecoderChannel::Prefill(int64_t frames) {
    ResumeReadAhead();
    // The cap matters: a full ring makes Produce return true without adding anything, so a target
    // above the capacity would keep the loop below running forever.
    const size_t wanted = std::min(static_cast<size_t>(frames) * Channels(), m_ring.Capacity());
    std::lock_guard decoding(m_decodeLock);
    while (m_ring.Available() < wanted && Produce(wanted - m_ring.Available())) {
    }
}

int64_t TDecoderChannel::ReadFrames(float* out, int64_t frames) {
    if (m_deferred.load(std::memory_order_acquire)) ResumeReadAhead();
    const size_t wanted = static_cast<size_t>(frames) * Channels();
    size_t got = m_ring.Read(out, wanted);
    // A real-time reader takes what the ring holds and returns a short count; only other threads
    // may wait for the decode lock and decode here.
    if (got < wanted && m_decodeInPlace && !IsCurrentThreadRealTime()) {
        std::lock_guard decoding(m_decodeLock);
        // Whatever a worker added meanwhile comes first; then decode straight through the ring.
        got += m_ring.Read(out + got, wanted - got);
        while (got < wanted && Produce(wanted - got)) got += m_ring.Read(out + got, wanted - got);
        // Collects what the last Produce added before it met the end and returned false.
        got += m_ring.Read(out + got, wanted - got);
    }
    if (m_ring.Available() < m_ring.Capacity() / 2 && !SourceEnded()) TReadAheadPool::Instance().Request(*this);
    // The end is given only once the ring is empty too; before that, an empty read is 0, meaning
    // nothing yet.
    if (got == 0 && SourceEnded() && RingEmpty()) return -1;
    return static_cast<int64_t>(got / Channels());
}

} // namespace kestrova::sound::internal
