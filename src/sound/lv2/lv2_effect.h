#pragma once
// TLv2Effect: one LV2 plug-in on one channel. A plug-in with one audio input and one output runs
// one instance per channel of the channel; one whose audio inputs and outputs equal the channel's
// count runs once, port k on channel k. Instances are made, started, stopped and freed on the
// control side under the world's lock, at the channel's rate, with their port buffers made and
// touched beforehand for the largest block. The render path (Run) only splits, runs and joins.

#include "sound/lv2/lv2_world.h"
#include "sound/sound_constants.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::sound::internal {

class TLv2Effect {
public:
    // Control side, the world's lock held: the effect of file for a channel of rate and channels,
    // or null with an error code and its reason.
    static std::unique_ptr<TLv2Effect> Create(const std::string& file, uint32_t rate, uint32_t channels,
                                              int32_t& oError, std::string& oReason);
    // Control side, the world's lock not held (it takes it): stops and frees the instances.
    ~TLv2Effect();
    TLv2Effect(const TLv2Effect&) = delete;
    TLv2Effect& operator=(const TLv2Effect&) = delete;

    // Render path, wait-free: the DSP procedure, user being the effect.
    static void Run(HDSP dsp, HSTREAM channel, void* buffer, uint32_t length, void* user);
    // Render path: frames interleaved frames in place, in pieces of at most kMaxBlockFrames.
    void Process(float* samples, uint32_t frames);

    const std::string& Name() const { return m_name; }
    int32_t ParamCount() const { return static_cast<int32_t>(m_controls.size()); }
    // Any thread: the value the next block runs with.
    float GetParam(int32_t index) const { return m_params[static_cast<size_t>(index)].load(std::memory_order_relaxed); }
    // Any thread: kept within the port's range; false for a value that is no number.
    bool SetParam(int32_t index, float value);

    // How many instances exist in the process.
    static int32_t LiveInstances() { return s_liveInstances.load(); }

private:
    TLv2Effect() = default;
    struct TControl {
        uint32_t port;
        float minimum; // NaN: unbounded
        float maximum;
    };
    struct TPorts {
        std::vector<uint32_t> audioIn, audioOut, controlOut, optional;
        std::vector<TControl> controls;
    };
    static bool ClassifyPorts(const LilvPlugin* plugin, uint32_t rate, TPorts& ports, std::vector<float>& defaults,
                              std::string& oReason);
    bool Instantiate(const LilvPlugin* plugin, uint32_t rate, const TPorts& ports);
    // Deactivates and frees what was made; the world's lock held.
    void FreeInstances();

    std::string m_name;
    uint32_t m_channels = 0;
    bool m_perChannel = false;
    uint32_t m_ins = 0;  // audio inputs of one instance
    uint32_t m_outs = 0; // audio outputs of one instance
    std::vector<LilvInstance*> m_instances;
    std::vector<bool> m_active;
    std::vector<float> m_audio;        // every instance's input and output buffers
    std::vector<float*> m_inBuffers;   // instance * m_ins + port
    std::vector<float*> m_outBuffers;  // instance * m_outs + port
    std::vector<TControl> m_controls;
    std::unique_ptr<std::atomic<float>[]> m_params;
    std::vector<float> m_controlValues; // what the control inputs of every instance read
    std::vector<float> m_controlOutputs; // written by the plug-ins, read by nobody
    static std::atomic<int32_t> s_liveInstances;
};

} // namespace kestrova::sound::internal
