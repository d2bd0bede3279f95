#pragma once
// Channels whose samples come from the caller: a dummy stream runs the caller's own blocks
// through its DSP chain; a procedure stream asks the caller's procedure for each block.

#include "sound/internal/channel.h"

namespace kestrova::sound::internal {

class TDummyChannel final : public TChannel {
public:
    TDummyChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags);
    int32_t GetData(void* buffer, uint32_t length, int32_t& bytes) override;
    uint32_t IsActive() const override { return ACTIVE_PLAYING; }

protected:
    int64_t ReadFrames(float*, int64_t) override { return 0; }
};

class TProcedureChannel final : public TChannel {
public:
    TProcedureChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, STREAMPROC proc, void* user);
    uint32_t IsActive() const override;

protected:
    int64_t ReadFrames(float* out, int64_t frames) override;

private:
    STREAMPROC m_proc;
    void* m_user;
    std::vector<uint8_t> m_block; // one chunk in the stream's format
    std::atomic<bool> m_ended{false};
};

} // namespace kestrova::sound::internal
