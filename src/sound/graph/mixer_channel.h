#pragma once
// TMixerChannel: a stream whose samples are the sum of its inputs. Inputs sit in a fixed table
// of slots that the render path reads without a lock; the control side adds and removes them
// and frees what it took off once the mixer's render pass that might see it has ended.

#include "sound/graph/epoch_retirer.h"
#include "sound/graph/mixer_input.h"
#include "sound/internal/channel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::sound::internal {

class TMixerChannel final : public TChannel, public std::enable_shared_from_this<TMixerChannel> {
public:
    TMixerChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, uint32_t capacity = 256);
    ~TMixerChannel() override;

    // Plugs source in, to start delayFrames after the mixer's frame now; 0 or an error code. One
    // plugged in elsewhere moves here with what it has decoded ahead and, between mixers of the
    // same rate, with its resampler, so it goes on at once and seamlessly; this mixer's output
    // renders nothing while it moves.
    int32_t Add(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t delayFrames, int64_t lengthFrames);
    // The same, to start at the mixer's frame startFrame, or at once when the mixer is past it.
    int32_t AddAt(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t startFrame, int64_t lengthFrames);
    // Takes source out; false when it was not plugged in here. Read by no one then, it drops what
    // it has decoded ahead, and one that was resampled goes back to the frame the mixer took.
    bool Remove(const TChannel& source);
    std::shared_ptr<TMixerInput> Input(const TChannel& source) const;
    // Publishes a change made by the caller on input; the old object goes once no render sees it.
    template <class TChange> void Change(TMixerInput& input, TChange&& change) {
        std::lock_guard guard(m_lock);
        m_retirer.Retire(change(input));
    }
    // The inputs plugged in now. Control side.
    std::vector<std::shared_ptr<TMixerInput>> Inputs() const;
    // Frees the inputs plugged in with STREAM_AUTOFREE that have ended. Control side.
    void FreeEndedInputs();

    int32_t GetData(void* buffer, uint32_t length, int32_t& bytes) override;
    int32_t SetPosition(int64_t frame) override;
    uint32_t IsActive() const override;
    void Prefill(int64_t frames) override;
    void Stop() override;

    // The mixer source is plugged into, or null.
    static std::shared_ptr<TMixerChannel> MixerOf(const TChannel& source);
    // Takes a channel that is being freed out of its mixer.
    static void Unplug(const TChannel& source);

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    int32_t Plug(const std::shared_ptr<TChannel>& source, uint32_t flags, int64_t delayFrom, int64_t delayFrames,
                 int64_t lengthFrames);
    // Takes the input of slot out (m_lock held).
    void Vacate(size_t slot);
    // Takes source's input out of the render path and waits until no pass sees it.
    struct TTakenOut {
        std::shared_ptr<TChannel> source; // null when it was not plugged in here
        std::shared_ptr<TInputCursor> cursor;
    };
    TTakenOut TakeOut(const TChannel& source);

    const uint32_t m_mixFlags;
    const uint32_t m_capacity;
    std::unique_ptr<std::atomic<TMixerInput*>[]> m_slots;
    std::atomic<bool> m_ended{false};

    mutable std::mutex m_lock; // control side: the owners below and the retirer's list
    TEpochRetirer m_retirer;
    std::vector<std::shared_ptr<TMixerInput>> m_inputs; // by slot
};

} // namespace kestrova::sound::internal
