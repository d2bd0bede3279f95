// The effect plug-in calls of the handle API: a table of the loaded effects, each with the
// channel it sits on, its place in that channel's DSP chain and its editor callback.
#include "sound/internal/channel.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/lv2/lv2_effect.h"
#include "sound/vst.h"

#include <mutex>
#include <unordered_map>

namespace kestrova::sound {

using namespace internal;

namespace {

// The entry shares ownership of the effect but refers to the channel weakly, so a loaded effect
// does not keep its channel alive.
struct TVstEntry {
    HSTREAM channel = 0;
    std::weak_ptr<TChannel> channelRef;
    HDSP dsp = 0;
    std::shared_ptr<TLv2Effect> effect;
    VSTPROC proc = nullptr;
    void* user = nullptr;
};

// lock guards both the entries and the handle counter. It is not held while effects are made or
// instances freed, which need the world's lock.
struct TVstTable {
    std::mutex lock;
    std::unordered_map<HVST, TVstEntry> entries;
    HVST last = 0;
};

TVstTable& VstTable() {
    static TVstTable table;
    return table;
}

// Written by VST_ChannelSetDSP alone, so a failure of another call leaves the text as it was.
thread_local std::string t_vstReason;

HVST VstFail(int32_t error, std::string reason) {
    t_vstReason = std::move(reason);
    return Fail(error, HVST{0});
}

// The effect of vst, or null with ERROR_HANDLE.
std::shared_ptr<TLv2Effect> FindVstEffect(HVST vst) {
    TVstTable& table = VstTable();
    std::lock_guard guard(table.lock);
    auto at = table.entries.find(vst);
    if (at == table.entries.end()) return Fail(ERROR_HANDLE, std::shared_ptr<TLv2Effect>());
    // The copy taken under the lock keeps the effect alive for the caller even if another thread
    // removes it meanwhile.
    return at->second.effect;
}

} // namespace

// The third parameter, unnamed, is ignored. The channel's rate and channel count are read once,
// when the effect is made.
HVST VST_ChannelSetDSP(HSTREAM channel, const std::string& file, uint32_t, int32_t priority) {
    std::shared_ptr<TChannel> target = FindHandle(channel);
    if (!target) return VstFail(ERROR_HANDLE, "no such channel");
    std::shared_ptr<TLv2Effect> effect;
    int32_t error = 0;
    std::string reason;
    {
        std::lock_guard guard(TLv2World::Instance().Lock());
        effect = TLv2Effect::Create(file, target->SampleRate(), target->Channels(), error, reason);
    }
    if (!effect) return VstFail(error, std::move(reason));
    // The chain gets a raw pointer; the table entry made below holds the ownership behind it, and
    // moving the shared_ptr does not change the address.
    const HDSP dsp = target->AddDSP(&TLv2Effect::Run, effect.get(), priority);
    TVstTable& table = VstTable();
    std::lock_guard guard(table.lock);
    HVST vst = ++table.last;
    // 0 is the failure result, so a counter that comes round to it steps on to 1.
    if (vst == 0) vst = ++table.last;
    table.entries.emplace(vst, TVstEntry{channel, target, dsp, std::move(effect), nullptr, nullptr});
    t_vstReason.clear();
    return Succeed(vst);
}

bool VST_ChannelRemoveDSP(HSTREAM channel, HVST vst) {
    TVstEntry entry;
    {
        TVstTable& table = VstTable();
        std::lock_guard guard(table.lock);
        auto at = table.entries.find(vst);
        if (at == table.entries.end() || at->second.channel != channel) return Fail(ERROR_HANDLE, false);
        // Taking the entry out first means no other call can find the handle any more, and the
        // table is unlocked before RemoveDSP waits for the render.
        entry = std::move(at->second);
        table.entries.erase(at);
    }
    // Returns once no render runs the old chain; only then may the instances go.
    if (std::shared_ptr<TChannel> target = entry.channelRef.lock()) target->RemoveDSP(entry.dsp);
    // If a parameter call on another thread still holds the effect, the instances are freed when
    // that call lets go.
    entry.effect.reset();
    return Succeed(true);
}

int32_t VST_GetParamCount(HVST vst) {
    std::shared_ptr<TLv2Effect> effect = FindVstEffect(vst);
    return effect ? Succeed(effect->ParamCount()) : -1;
}

float VST_GetParam(HVST vst, int32_t index) {
    std::shared_ptr<TLv2Effect> effect = FindVstEffect(vst);
    // 0 can also be a real parameter value, so the last error tells the two apart.
    if (!effect) return 0.0f;
    if (index < 0 || index >= effect->ParamCount()) return Fail(ERROR_ILLPARAM, 0.0f);
    return Succeed(effect->GetParam(index));
}

bool VST_SetParam(HVST vst, int32_t index, float value) {
    std::shared_ptr<TLv2Effect> effect = FindVstEffect(vst);
    if (!effect) return false;
    // A number outside the port's range is clamped and succeeds; a bad index or NaN gives
    // ERROR_ILLPARAM. The index test comes first because SetParam does not check it.
    if (index < 0 || index >= effect->ParamCount() || !effect->SetParam(index, value))
        return Fail(ERROR_ILLPARAM, false);
    return Succeed(true);
}

bool VST_GetInfo(HVST vst, TVstInfo& info) {
    std::shared_ptr<TLv2Effect> effect = FindVstEffect(vst);
    if (!effect) return false;
    info = TVstInfo{};
    info.effectName = effect->Name();
    // A plug-in counts as having an editor as soon as it has one control input.
    info.hasEditor = effect->ParamCount() > 0;
    return Succeed(true);
}

bool VST_SetCallback(HVST vst, VSTPROC proc, void* user) {
    TVstTable& table = VstTable();
    std::lock_guard guard(table.lock);
    auto at = table.entries.find(vst);
    if (at == table.entries.end()) return Fail(ERROR_HANDLE, false);
    at->second.proc = proc;
    at->second.user = user;
    return Succeed(true);
}

// The callback and its user pointer are copied under the lock and called after its release, so the
// callback may itself use the VST_ calls without deadlock.
int32_t VST_DispatchCallback(HVST vst, uint32_t action, uint32_t param1, uint32_t param2) {
    VSTPROC proc = nullptr;
    void* user = nullptr;
    {
        TVstTable& table = VstTable();
        std::lock_guard guard(table.lock);
        auto at = table.entries.find(vst);
        if (at == table.entries.end()) return Fail(ERROR_HANDLE, 0);
        proc = at->second.proc;
        user = at->second.user;
    }
    // Cleared before the call, so an error the callback leaves on this thread remains readable.
    // Without a callback the result is 0 and no error.
    SetLastError(0);
    return proc ? proc(vst, action, param1, param2, user) : 0;
}

std::string VST_ErrorGetText() { return t_vstReason; }

int32_t VST_InstanceCount() { return TLv2Effect::LiveInstances(); }

} // namespace kestrova::sound
