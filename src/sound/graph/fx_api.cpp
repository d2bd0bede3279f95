// Effects on channels: each effect is a DSP of the channel's chain that owns its state; the
// effect handles find it again for its parameters and its removal.
#include "sound/graph/fx_dynamics.h"
#include "sound/graph/fx_volume.h"
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

#include <mutex>
#include <unordered_map>

namespace kestrova::sound {

using namespace internal;

namespace {

struct TEffectEntry {
    // The handle ChannelSetFX was called with; ChannelRemoveFX refuses an effect handle that comes
    // with another channel.
    HSTREAM channel;
    HDSP dsp;
    // Held weakly, so an entry alone does not keep an effect alive: once its last owner is gone,
    // lock() yields null and FXSetParameters fails with ERROR_HANDLE.
    std::weak_ptr<TEffect> effect;
};

struct TEffectTable {
    // Guards both the map and the handle counter, which all channels share.
    std::mutex lock;
    std::unordered_map<HFX, TEffectEntry> effects;
    HFX last = 0;
};

TEffectTable& Effects() {
    static TEffectTable table;
    return table;
}

std::shared_ptr<TEffect> MakeEffect(uint32_t type, const TChannel& channel) {
    switch (type) {
    case FX_BFX_VOLUME:
        return std::make_shared<TVolumeEffect>(channel);
    case FX_BFX_VOLUME_ENV:
        return std::make_shared<TVolumeEnvelopeEffect>(channel);
    case FX_BFX_ECHO3:
        return std::make_shared<TEchoEffect>(channel);
    case FX_BFX_COMPRESSOR2:
        return std::make_shared<TCompressorEffect>(channel);
    default:
        return nullptr;
    }
}

} // namespace

HFX ChannelSetFX(HSTREAM handle, uint32_t type, int32_t priority) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, HFX{0});
    std::shared_ptr<TEffect> effect = MakeEffect(type, *channel);
    if (!effect) return Fail(ERROR_ILLPARAM, HFX{0});
    // The DSP procedure gets the bare pointer as its user data; the shared pointer goes along as
    // the last argument because the local one ends with this call.
    const HDSP dsp = channel->AddDSP(&TEffect::Run, effect.get(), priority, effect);
    TEffectTable& table = Effects();
    std::lock_guard guard(table.lock);
    HFX fx = ++table.last;
    // 0 is the failure result, so a counter that wraps around skips it.
    if (fx == 0) fx = ++table.last;
    table.effects.emplace(fx, TEffectEntry{handle, dsp, effect});
    return Succeed(fx);
}

// The record behind parameters carries no type of its own: it must be the one belonging to the
// effect type fx was made with, since each effect casts it unchecked.
bool FXSetParameters(HFX fx, const void* parameters) {
    std::shared_ptr<TEffect> effect;
    {
        TEffectTable& table = Effects();
        std::lock_guard guard(table.lock);
        auto at = table.effects.find(fx);
        // The strong reference taken under the lock keeps the effect alive through SetParameters,
        // which runs after the lock is released, even if ChannelRemoveFX comes in between.
        if (at != table.effects.end()) effect = at->second.effect.lock();
    }
    if (!effect) return Fail(ERROR_HANDLE, false);
    if (!parameters || !effect->SetParameters(parameters)) return Fail(ERROR_ILLPARAM, false);
    return Succeed(true);
}

bool ChannelRemoveFX(HSTREAM handle, HFX fx) {
    auto channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    HDSP dsp = 0;
    {
        TEffectTable& table = Effects();
        std::lock_guard guard(table.lock);
        auto at = table.effects.find(fx);
        if (at == table.effects.end() || at->second.channel != handle) return Fail(ERROR_HANDLE, false);
        dsp = at->second.dsp;
        // Erasing under the lock lets only one of two concurrent removals reach RemoveDSP.
        table.effects.erase(at);
    }
    channel->RemoveDSP(dsp);
    return Succeed(true);
}

} // namespace kestrova::sound
