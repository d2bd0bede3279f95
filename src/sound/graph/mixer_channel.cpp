/*
 * Sums plugged-in channels into one stream. Plug readies an input with its cursor, resampler and
 * read-ahead, then stores its owner in m_inputs and the bare pointer in m_slots, where the next
 * ReadFrames finds it. Control calls change both tables under m_lock; the render path reads the
 * slots without it, between m_retirer.Enter and Leave. An input being removed therefore leaves its
 * slot first and then goes to the retirer. A registry shared by the mixers tells which one a
 * channel is in, so adding it elsewhere moves it.
 */
#include "sound/graph/mixer_channel.h"

#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/read_ahead_pool.h"
#include "sound/mixer.h"
#include "sound/realtime_thread.h"
#include "sound/stream_kind.h"

#include <algorithm>
#include <unordered_map>

namespace kestrova::sound::internal {

namespace {

// Which mixer every plugged channel is in.
struct TPlugRegistry {
    std::mutex lock;
    // Weak pointers keep the registry from holding mixers alive; an entry whose mixer is gone
    // reads as not plugged in. The key is a bare address, so a channel must be unplugged before it
    // is destroyed, or a later one at that address would seem plugged in.
    std::unordered_map<const TChannel*, std::weak_ptr<TMixerChannel>> mixerOf;
};

TPlugRegistry& Plugs() {
    static TPlugRegistry registry;
    return registry;
}

void Register(const TChannel& source, const std::shared_ptr<TMixerChannel>& mixer) {
    std::lock_guard guard(Plugs().lock);
    if (mixer)
        Plugs().mixerOf[&source] = mixer;
    else
        Plugs().mixerOf.erase(&source);
}

// A resampler pulls its source ahead of what it gives out: a source taken out of a mixer goes
// back to the frame the mixer took, so that nothing is skipped when it plays on. True when it
// moved.
bool RewindToTaken(TChannel& source, const TInputCursor& cursor, uint32_t mixerRate) {
    if (!cursor.resampler || source.CountsOwnPosition()) return false;
    const int64_t taken = cursor.ToSource(cursor.mixed.load(std::memory_order_acquire), source.SampleRate(), mixerRate);
    // False also when the seek fails, so that Plug keeps its anchor. If the mixer took up to
    // source frame 44100 and the resampler read on to 44300, the source goes back to 44100.
    return taken < source.Position() && source.SetPosition(taken) == 0;
}

// Holds an output's render while in scope; none for a mixer that is read, not played.
class TRenderHold {
public:
    explicit TRenderHold(std::shared_ptr<IOutput> output) : m_output(std::move(output)) {
        if (m_output) m_output->LockRender();
    }
    ~TRenderHold() {
        if (m_output) m_output->UnlockRender();
    }
    TRenderHold(const TRenderHold&) = delete;
    TRenderHold& operator=(const TRenderHold&) = delete;

private:
    std::shared_ptr<IOutput> m_output;
};

} // namespace

TMixerChannel::TMixerChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, uint32_t capacity)
    : TChannel(sampleRate, channels, flags, CTYPE_STREAM_MIXER), m_mixFlags(flags), m_capacity(capacity),
      m_slots(new std::atomic<TMixerInput*>[capacity]), m_inputs(capacity) {
    for (uint32_t i = 0; i < m_capacity; ++i) m_slots[i].store(nullptr, std::memory_order_relaxed);
}

TMixerChannel::~TMixerChannel() = default;

std::shared_ptr<TMixerChannel> TMixerChannel::MixerOf(const TChannel& source) {
    std::lock_guard guard(Plugs().lock);
    auto at = Plugs().mixerOf.find(&source);
    return at == Plugs().mixerOf.end() ? nullptr : at->second.lock();
}

void TMixerChannel::Unplug(const TChannel& source) {
    if (auto mixer = MixerOf(source)) mixer->TakeOut(source);
}

int32_t TMixerChannel::Add(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t delayFrames,
                           int64_t lengthFrames) {
    return Plug(source, flags, Position(), delayFrames, lengthFrames);
}

int32_t TMixerChannel::AddAt(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t startFrame,
                             int64_t lengthFrames) {
    // Read once, so that the delay and the frame it counts from agree. At mixer frame 48000 a
    // start of 96000 gives a delay of 48000, and a start of 10000 gives 0.
    const int64_t now = Position();
    return Plug(source, flags, now, std::max<int64_t>(0, startFrame - now), lengthFrames);
}

int32_t TMixerChannel::Plug(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t delayFrom,
                            int64_t delayFrames, int64_t lengthFrames) {
    if (source.get() == this) return ERROR_ILLPARAM;
    auto cursor = std::make_shared<TInputCursor>();
    const bool resampled = source->SampleRate() != SampleRate();
    const std::shared_ptr<TMixerChannel> previous = MixerOf(*source);
    // Between mixers of one rate the resampler comes along with what it pulled ahead: no seek,
    // no fresh start.
    const bool carried = resampled && previous && previous->SampleRate() == SampleRate();
    auto makeResampler = [&] {
        cursor->resampler = TResampler::Create(source->SampleRate(), SampleRate(), source->Channels());
        return cursor->resampler != nullptr;
    };
    if (resampled && !carried && !makeResampler()) return ERROR_FORMAT;
    cursor->anchor = source->Position();
    // While a channel moves in, no block renders here between its leaving and its arrival.
    const TRenderHold hold(previous ? OutputOf(*this) : nullptr);
    if (previous) {
        const TTakenOut out = previous->TakeOut(*source);
        if (carried && out.cursor && out.cursor->resampler) {
            // The source itself stands ahead by what the resampler holds, so the anchor comes from
            // the frames the old mixer took. The resampler can be moved because TakeOut has waited
            // for the last pass that used it.
            cursor->anchor = out.cursor->ToSource(out.cursor->mixed.load(std::memory_order_acquire),
                                                  source->SampleRate(), SampleRate());
            cursor->resampler = std::move(out.cursor->resampler);
        } else if (out.cursor && RewindToTaken(*source, *out.cursor, previous->SampleRate())) {
            cursor->anchor = source->Position();
            source->DeferReadAhead(); // decoded again from there before this mixer reaches it
        }
    }
    // It left the other mixer on its own meanwhile.
    if (resampled && !cursor->resampler && !makeResampler()) return ERROR_FORMAT;
    auto input = std::make_shared<TMixerInput>(source, flags, delayFrom, delayFrames, lengthFrames);
    input->SetCursor(std::move(cursor));
    // A timeline of many items plugged in at once keeps decoded only those about to sound.
    input->HoldReadAhead(static_cast<int64_t>(kReadAheadSeconds * SampleRate()));
    {
        std::lock_guard guard(m_lock);
        m_retirer.Collect();
        auto free = std::find(m_inputs.begin(), m_inputs.end(), nullptr);
        if (free == m_inputs.end()) return ERROR_MEM;
        *free = input;
        m_ended.store(false, std::memory_order_release);
        // Done last, when the input is complete and owned: from here on a render pass may use it.
        m_slots[free - m_inputs.begin()].store(input.get(), std::memory_order_seq_cst);
    }
    Register(*source, shared_from_this());
    return 0;
}

// The slot is cleared first so that no new pass picks the input up; one already running may still
// use it, so it is retired rather than destroyed. The null owner marks the slot free for Plug.
void TMixerChannel::Vacate(size_t slot) {
    m_slots[slot].store(nullptr, std::memory_order_seq_cst);
    m_retirer.Retire(std::move(m_inputs[slot]));
    m_inputs[slot] = nullptr;
}

TMixerChannel::TTakenOut TMixerChannel::TakeOut(const TChannel& source) {
    TTakenOut out;
    {
        std::lock_guard guard(m_lock);
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            if (!m_inputs[i] || m_inputs[i]->Source().get() != &source) continue;
            out.source = m_inputs[i]->Source();
            out.cursor = m_inputs[i]->Cursor();
            Vacate(i);
        }
    }
    if (out.source) {
        // Waits outside m_lock, so other control calls go on. Afterwards no pass of this mixer
        // uses the input, and the caller may seek the source or take over the cursor's resampler.
        m_retirer.WaitForRunningPass();
        std::lock_guard guard(Plugs().lock);
        auto at = Plugs().mixerOf.find(&source);
        // Another mixer may have registered the source meanwhile; its entry must stay.
        if (at != Plugs().mixerOf.end() && at->second.lock().get() == this) Plugs().mixerOf.erase(at);
    }
    return out;
}

bool TMixerChannel::Remove(const TChannel& source) {
    const TTakenOut out = TakeOut(source);
    if (!out.source) return false;
    if (out.cursor) RewindToTaken(*out.source, *out.cursor, SampleRate());
    // Out of the mixer it is read by no one: what it holds decoded would only wait.
    out.source->DeferReadAhead();
    return true;
}

std::shared_ptr<TMixerInput> TMixerChannel::Input(const TChannel& source) const {
    std::lock_guard guard(m_lock);
    for (const auto& input : m_inputs)
        if (input && input->Source().get() == &source) return input;
    return nullptr;
}

// Copies the list so that callers can work without m_lock: Stop, for one, calls Remove, which
// takes the lock itself.
std::vector<std::shared_ptr<TMixerInput>> TMixerChannel::Inputs() const {
    std::lock_guard guard(m_lock);
    std::vector<std::shared_ptr<TMixerInput>> inputs;
    for (const auto& input : m_inputs)
        if (input) inputs.push_back(input);
    return inputs;
}

void TMixerChannel::FreeEndedInputs() {
    for (const auto& input : Inputs())
        if (input->AutoFree() && !input->Live()) StreamFree(input->Source()->Handle());
}

int32_t TMixerChannel::GetData(void* buffer, uint32_t length, int32_t& bytes) {
    const int32_t error = TChannel::GetData(buffer, length, bytes);
    // Freeing is kept off a real-time thread; for a mixer read on one, Prefill does it.
    if (!IsCurrentThreadRealTime()) FreeEndedInputs();
    return error;
}

int32_t TMixerChannel::SetPosition(int64_t frame) {
    if (frame < 0) return ERROR_POSITION;
    std::lock_guard reading(m_readLock);
    // Only the mixer's frame count moves; the inputs play on from where they are.
    SetPositionFrames(frame);
    m_ended.store(false, std::memory_order_release);
    return 0;
}

uint32_t TMixerChannel::IsActive() const {
    return m_ended.load(std::memory_order_acquire) ? ACTIVE_STOPPED : ACTIVE_PLAYING;
}

void TMixerChannel::Prefill(int64_t frames) {
    FreeEndedInputs();
    for (const auto& input : Inputs()) {
        if (input->ReadAheadHeld()) continue; // its start is further off than one read-ahead
        const auto cursor = input->Cursor();
        input->Source()->Prefill(cursor && cursor->resampler ? cursor->resampler->SourceFrames(frames) + 64 : frames);
    }
}

void TMixerChannel::Stop() {
    std::vector<std::shared_ptr<TMixerInput>> inputs = Inputs();
    for (const auto& input : inputs) {
        Remove(*input->Source());
        if (input->AutoFree()) StreamFree(input->Source()->Handle());
    }
}

int64_t TMixerChannel::ReadFrames(float* out, int64_t frames) {
    const uint32_t channels = Channels();
    std::fill(out, out + frames * channels, 0.0f);
    int64_t reach = 0;
    bool live = false;
    bool ended = false;
    const int64_t mixerFrame = Position();
    // Enter must come before the first slot is read and Leave after the last input is used, or
    // TakeOut could stop waiting while a pass still holds a pointer.
    m_retirer.Enter();
    for (uint32_t i = 0; i < m_capacity; ++i) {
        TMixerInput* input = m_slots[i].load(std::memory_order_acquire);
        if (!input) continue;
        // The longest input sets the length: with 1024 and 300 frames given, the block is 1024.
        // The silence of a running delay counts as given.
        reach = std::max(reach, input->MixInto(out, frames, mixerFrame, channels, SampleRate()));
        if (input->Live())
            live = true;
        else
            ended = true;
    }
    m_retirer.Leave();
    const uint32_t flags = m_mixFlags;
    if ((flags & MIXER_NONSTOP) != 0) return frames;
    // Needs an input that has ended and none still live, so a mixer without inputs does not end.
    if ((flags & MIXER_END) != 0 && ended && !live) m_ended.store(true, std::memory_order_release);
    // The last frames are handed out first; the next read returns -1 unless an input was plugged
    // in meanwhile. A 0 means nothing for now, but not the end.
    if (reach > 0) return reach;
    return m_ended.load(std::memory_order_acquire) ? -1 : 0;
}

} // namespace kestrova::sound::internal
