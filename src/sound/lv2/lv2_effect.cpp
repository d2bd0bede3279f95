/*
 * Fits an installed LV2 plug-in to a channel and runs it over the channel's interleaved float
 * samples. Create goes from lookup through the feature check and port sorting to the choice of
 * instance layout, and Instantiate then wires the ports to memory the effect owns. Parameters
 * cross threads in two steps: SetParam stores into an atomic array, and Process copies that array
 * into the plain floats the control ports point at. The vectors behind connected ports must keep
 * their size and place until FreeInstances has run, since the plug-ins hold raw pointers into
 * them.
 */
#include "sound/lv2/lv2_effect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kestrova::sound::internal {

// Counts plug-in instances, not effects: a one-in, one-out plug-in on a stereo channel adds 2.
std::atomic<int32_t> TLv2Effect::s_liveInstances{0};

namespace {

// The symbol node belongs to the plug-in, so it is not freed here.
std::string Lv2PortSymbol(const LilvPlugin* plugin, const LilvPort* port) {
    const LilvNode* symbol = lilv_port_get_symbol(plugin, port);
    return symbol ? lilv_node_as_string(symbol) : "?";
}

// Render path: the interleaved block into one buffer per channel and back, in single passes
// the compiler can vectorise (the buffers never overlap the block).
void Lv2Deinterleave(const float* __restrict block, float* const* buffers, uint32_t channels, uint32_t n) {
    // Stereo gets a fixed stride of 2 with the same result as the loop below: frame 3 goes from
    // block[6] and block[7] to left[3] and right[3].
    if (channels == 2) {
        float* __restrict left = buffers[0];
        float* __restrict right = buffers[1];
        for (uint32_t f = 0; f < n; ++f) {
            left[f] = block[2 * f];
            right[f] = block[2 * f + 1];
        }
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        float* __restrict one = buffers[c];
        // With 6 channels, frame 2 of channel 4 is read at 2 * 6 + 4 = 16.
        for (uint32_t f = 0; f < n; ++f) one[f] = block[static_cast<size_t>(f) * channels + c];
    }
}

void Lv2Interleave(const float* const* buffers, float* __restrict block, uint32_t channels, uint32_t n) {
    if (channels == 2) {
        const float* __restrict left = buffers[0];
        const float* __restrict right = buffers[1];
        for (uint32_t f = 0; f < n; ++f) {
            block[2 * f] = left[f];
            block[2 * f + 1] = right[f];
        }
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        const float* __restrict one = buffers[c];
        for (uint32_t f = 0; f < n; ++f) block[static_cast<size_t>(f) * channels + c] = one[f];
    }
}

} // namespace

std::unique_ptr<TLv2Effect> TLv2Effect::Create(const std::string& file, uint32_t rate, uint32_t channels,
                                               int32_t& oError, std::string& oReason) {
    TLv2World& world = TLv2World::Instance();
    const LilvPlugin* plugin = world.FindPlugin(file, oReason);
    if (!plugin) {
        oError = ERROR_FILEOPEN;
        return nullptr;
    }
    // Checked before anything is instantiated, because LV2 forbids instantiating a plug-in whose
    // required feature the host lacks.
    if (std::string missing = world.MissingFeature(plugin); !missing.empty()) {
        oError = ERROR_NOTAVAIL;
        oReason = "it requires the feature " + missing + ", which this host does not give";
        return nullptr;
    }
    TPorts ports;
    std::vector<float> defaults;
    if (!ClassifyPorts(plugin, rate, ports, defaults, oReason)) {
        oError = ERROR_NOTAVAIL;
        return nullptr;
    }
    const auto ins = static_cast<uint32_t>(ports.audioIn.size());
    const auto outs = static_cast<uint32_t>(ports.audioOut.size());
    std::unique_ptr<TLv2Effect> effect(new TLv2Effect());
    effect->m_channels = channels;
    // On a stereo channel, 2 inputs and 2 outputs give one instance, 1 and 1 give two instances,
    // and 1 and 2 are refused. On a mono channel a 1 and 1 plug-in matches this first test, and
    // one instance results either way.
    if (ins == channels && outs == channels) {
        effect->m_perChannel = false;
    } else if (ins == 1 && outs == 1) {
        effect->m_perChannel = true;
    } else {
        oError = ERROR_FORMAT;
        oReason = fmt::format("its {} audio inputs and {} audio outputs fit a channel of {} neither per channel nor as a whole",
                              ins, outs, channels);
        return nullptr;
    }
    // lilv hands over ownership of the name node, so its text is copied before the free. A plug-in
    // without a name shows the file it was asked for by.
    LilvNode* name = lilv_plugin_get_name(plugin);
    effect->m_name = name ? lilv_node_as_string(name) : file;
    lilv_node_free(name);
    effect->m_ins = ins;
    effect->m_outs = outs;
    effect->m_controls = ports.controls;
    effect->m_params = std::make_unique<std::atomic<float>[]>(ports.controls.size());
    for (size_t i = 0; i < ports.controls.size(); ++i) effect->m_params[i].store(defaults[i]);
    // Must have its final size before Instantiate, which gives the plug-ins the addresses of its
    // elements.
    effect->m_controlValues = defaults;
    // A failed Instantiate has already emptied m_instances. The destructor that runs on this
    // return therefore does not take the world's lock, which the caller still holds and which is
    // not recursive.
    if (!effect->Instantiate(plugin, rate, ports)) {
        oError = ERROR_INIT;
        oReason = "the plug-in failed to start";
        return nullptr;
    }
    oError = 0;
    oReason.clear();
    return effect;
}

// Sorts port indices by role. defaults grows in step with ports.controls, and the place in that
// list is the parameter index: with ports audio in, audio out, control out, control in, parameter
// 0 is port 3. The optional property is tested last, so an optional audio port still counts as
// audio.
bool TLv2Effect::ClassifyPorts(const LilvPlugin* plugin, uint32_t rate, TPorts& ports, std::vector<float>& defaults,
                               std::string& oReason) {
    const TLv2World::TNodes& nodes = TLv2World::Instance().Nodes();
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minimums(count), maximums(count), defaultValues(count);
    // lilv reports a bound or default the plug-in does not state as NaN, and NaN stays NaN through
    // the scaling below.
    lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(), defaultValues.data());
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, nodes.inputPort);
        const bool output = lilv_port_is_a(plugin, port, nodes.outputPort);
        if (lilv_port_is_a(plugin, port, nodes.audioPort) && (input || output)) {
            (input ? ports.audioIn : ports.audioOut).push_back(i);
        } else if (lilv_port_is_a(plugin, port, nodes.controlPort) && output) {
            ports.controlOut.push_back(i);
        } else if (lilv_port_is_a(plugin, port, nodes.controlPort) && input) {
            // Bounds and default of a sample-rate port are fractions of the rate.
            const float scale = lilv_port_has_property(plugin, port, nodes.sampleRate) ? static_cast<float>(rate) : 1.0f;
            TControl control{i, minimums[i] * scale, maximums[i] * scale};
            float value = defaultValues[i] * scale;
            // Without a default the minimum serves, or 0 when that is missing too. The clamps then
            // still apply: no default, no minimum and a maximum of -6 give -6.
            if (std::isnan(value)) value = std::isnan(control.minimum) ? 0.0f : control.minimum;
            if (!std::isnan(control.minimum)) value = std::max(value, control.minimum);
            if (!std::isnan(control.maximum)) value = std::min(value, control.maximum);
            ports.controls.push_back(control);
            defaults.push_back(value);
        } else if (lilv_port_has_property(plugin, port, nodes.connectionOptional)) {
            ports.optional.push_back(i);
        } else {
            oReason = "its port \"" + Lv2PortSymbol(plugin, port) + "\" is neither audio nor control";
            return false;
        }
    }
    return true;
}

// Audio memory is one run of blocks, each instance's inputs followed by its outputs. A 1 and 1
// plug-in on stereo takes 2 * 2 * 4096 = 16384 floats: instance 0 reads at 0 and writes at 4096,
// instance 1 reads at 8192 and writes at 12288.
bool TLv2Effect::Instantiate(const LilvPlugin* plugin, uint32_t rate, const TPorts& ports) {
    const uint32_t instances = m_perChannel ? m_channels : 1;
    constexpr size_t block = TLv2World::kMaxBlockFrames;
    // Made and touched here: the render path never meets fresh memory.
    m_audio.assign(static_cast<size_t>(instances) * (m_ins + m_outs) * block, 0.0f);
    m_controlOutputs.assign(static_cast<size_t>(instances) * ports.controlOut.size(), 0.0f);
    float* next = m_audio.data();
    for (uint32_t n = 0; n < instances; ++n) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, TLv2World::Instance().Features());
        if (!instance) {
            // Instances made in earlier rounds are stopped and freed too, so a failure leaves none
            // behind.
            FreeInstances();
            return false;
        }
        m_instances.push_back(instance);
        m_active.push_back(false);
        s_liveInstances.fetch_add(1);
        for (uint32_t port : ports.audioIn) {
            m_inBuffers.push_back(next);
            lilv_instance_connect_port(instance, port, next);
            next += block;
        }
        for (uint32_t port : ports.audioOut) {
            m_outBuffers.push_back(next);
            lilv_instance_connect_port(instance, port, next);
            next += block;
        }
        // All instances read the same control values, so one parameter change reaches every
        // channel alike.
        for (size_t c = 0; c < m_controls.size(); ++c)
            lilv_instance_connect_port(instance, m_controls[c].port, &m_controlValues[c]);
        // Control outputs are written by the plug-ins, so each instance has its own slots: with 3
        // outputs, instance 1 uses slots 3 to 5.
        for (size_t c = 0; c < ports.controlOut.size(); ++c)
            lilv_instance_connect_port(instance, ports.controlOut[c], &m_controlOutputs[n * ports.controlOut.size() + c]);
        for (uint32_t port : ports.optional) lilv_instance_connect_port(instance, port, nullptr);
        lilv_instance_activate(instance);
        m_active.back() = true;
    }
    return true;
}

TLv2Effect::~TLv2Effect() {
    // An effect refused while it was made (the lock held then) has no instances.
    if (m_instances.empty()) return;
    std::lock_guard guard(TLv2World::Instance().Lock());
    FreeInstances();
}

// m_active runs parallel to m_instances, so deactivate is called just for instances that were
// activated. Clearing both lists makes a second call do nothing.
void TLv2Effect::FreeInstances() {
    for (size_t n = 0; n < m_instances.size(); ++n) {
        if (m_active[n]) lilv_instance_deactivate(m_instances[n]);
        lilv_instance_free(m_instances[n]);
        s_liveInstances.fetch_sub(1);
    }
    m_instances.clear();
    m_active.clear();
}

// The index is not checked here; the caller must keep it within ParamCount. NaN is turned away
// first because it would pass through both clamps unchanged.
bool TLv2Effect::SetParam(int32_t index, float value) {
    if (std::isnan(value)) return false;
    const TControl& control = m_controls[static_cast<size_t>(index)];
    if (!std::isnan(control.minimum)) value = std::max(value, control.minimum);
    if (!std::isnan(control.maximum)) value = std::min(value, control.maximum);
    // Relaxed order is enough as each value stands alone, but two parameters set in a row may take
    // effect in different blocks.
    m_params[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    return true;
}

void TLv2Effect::Run(HDSP, HSTREAM, void* buffer, uint32_t length, void* user) {
    auto& effect = *static_cast<TLv2Effect*>(user);
    // length is in bytes: 4096 bytes of stereo floats are 4096 / 4 / 2 = 512 frames.
    effect.Process(static_cast<float*>(buffer), length / static_cast<uint32_t>(sizeof(float)) / effect.m_channels);
}

void TLv2Effect::Process(float* samples, uint32_t frames) {
    // The hand-over: what VST_SetParam stored reaches the ports once per block.
    for (size_t c = 0; c < m_controls.size(); ++c) m_controlValues[c] = m_params[c].load(std::memory_order_relaxed);
    const uint32_t channels = m_channels;
    // Per channel, instance c's single input and output are ports c of these lists; as a whole,
    // the one instance's ports are.
    float* const* ins = m_inBuffers.data();
    const float* const* outs = m_outBuffers.data();
    for (uint32_t done = 0; done < frames;) {
        // No piece may exceed the maximum block length announced to the plug-ins: 10000 frames run
        // as 4096, 4096 and 1808.
        const uint32_t n = std::min(frames - done, TLv2World::kMaxBlockFrames);
        float* block = samples + static_cast<size_t>(done) * channels;
        Lv2Deinterleave(block, ins, channels, n);
        for (LilvInstance* instance : m_instances) lilv_instance_run(instance, n);
        Lv2Interleave(outs, block, channels, n);
        done += n;
    }
}

} // namespace kestrova::sound::internal
