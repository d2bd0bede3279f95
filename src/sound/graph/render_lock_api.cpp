// ChannelLock: holding a played channel's output still, so that a change made on the control side
// lands before its next render.
#include "sound/graph/playback.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/sound.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace kestrova::sound {

using namespace internal;

namespace {

// The outputs each channel's locks hold, innermost last; null where it played nowhere.
struct THeldOutputs {
    std::mutex lock;
    std::unordered_map<HSTREAM, std::vector<std::shared_ptr<IOutput>>> of;
};

THeldOutputs& Held() {
    static THeldOutputs held;
    return held;
}

} // namespace

bool ChannelLock(HSTREAM handle, bool lock) {
    std::shared_ptr<TChannel> channel = FindHandle(handle);
    if (!channel) return Fail(ERROR_HANDLE, false);
    if (channel->IsDecoding()) return Fail(ERROR_DECODE, false);
    if (lock) {
        std::shared_ptr<IOutput> output = OutputOf(*channel);
        if (output) output->LockRender();
        std::lock_guard guard(Held().lock);
        Held().of[handle].push_back(std::move(output));
        return Succeed(true);
    }
    std::shared_ptr<IOutput> output;
    {
        std::lock_guard guard(Held().lock);
        auto at = Held().of.find(handle);
        if (at == Held().of.end()) return Fail(ERROR_NOTAVAIL, false);
        output = std::move(at->second.back());
        at->second.pop_back();
        if (at->second.empty()) Held().of.erase(at);
    }
    if (output) output->UnlockRender();
    return Succeed(true);
}

} // namespace kestrova::sound
