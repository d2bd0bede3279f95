/*
 * Builds the list of ALSA PCMs a user can choose from, with the rate and channel count to use for
 * each. ListAlsaEndpoints walks the configuration's hints, reads each PCM's definition with
 * DefinitionOf and tries it per direction with ProbePcm. The mix format comes from the probe if it
 * is fixed there, else from the sound server through TPulseFormatQuery for a pulse PCM, else from
 * the fallback constants. One server connection serves a whole listing. The message handler goes
 * in first, so that errors from probing reach the debug trace.
 */
#include "sound/alsa/alsa_endpoint_list.h"

#include "core/debug_trace.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kestrova::sound::alsa {

namespace {

// Used where neither the PCM nor the sound server settles the value.
constexpr uint32_t kFallbackRate = 48000;
constexpr uint32_t kFallbackChannels = 2;

// Called by alsa-lib in the manner of printf. Text beyond 511 characters is cut off, and a null
// file or function becomes an empty string, since a std::string cannot be built from null.
void AlsaMessageToTrace(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                          (function ? function : "") + ") " + text;
    if (error != 0) message += std::string(": ") + snd_strerror(error);
    DebugTrace(message);
}

// What the definition of a PCM says: its type and, for a pulse one, the device it names.
struct TPcmDefinition {
    std::string type;
    std::string device;
};

// Returns empty fields when the name cannot be resolved; such a PCM counts as neither null nor
// pulse and is still probed.
TPcmDefinition DefinitionOf(const std::string& name) {
    TPcmDefinition definition;
    if (snd_config_update() < 0 || !snd_config) return definition;
    snd_config_t* conf = nullptr;
    // The search expands arguments in the name, as in "hw:0", and returns a tree of its own that
    // has to be deleted. The strings found point into that tree, so they are copied before it
    // goes.
    if (snd_config_search_definition(snd_config, "pcm", name.c_str(), &conf) < 0) return definition;
    snd_config_t* node = nullptr;
    const char* text = nullptr;
    if (snd_config_search(conf, "type", &node) == 0 && snd_config_get_string(node, &text) == 0 && text)
        definition.type = text;
    if (snd_config_search(conf, "device", &node) == 0 && snd_config_get_string(node, &text) == 0 && text)
        definition.device = text;
    snd_config_delete(conf);
    return definition;
}

// The sound server's sample spec of a sink or source by name ("" = the server's default).
class TPulseFormatQuery {
public:
    // Connects and waits on the calling thread; there is no loop thread, so callbacks run inside
    // pa_mainloop_iterate and need no lock. If the server cannot be reached, m_ready stays false
    // and Format answers false from then on.
    TPulseFormatQuery() {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Kestrova ALSA endpoints");
        // PA_CONTEXT_NOAUTOSPAWN keeps a mere listing from starting a sound server.
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) break;
            // A failed or terminated context will not become ready, so waiting on would not end.
            if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(m_loop, 1, nullptr) < 0) return;
        }
        m_ready = true;
        // The default names are fetched once, for definitions that name no device.
        Run(pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* self = static_cast<TPulseFormatQuery*>(user);
                if (info && info->default_sink_name) self->m_defaultSink = info->default_sink_name;
                if (info && info->default_source_name) self->m_defaultSource = info->default_source_name;
            },
            this));
    }
    ~TPulseFormatQuery() {
        // The context works through the loop's API, so it goes before the loop.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_mainloop_free(m_loop);
    }
    TPulseFormatQuery(const TPulseFormatQuery&) = delete;
    TPulseFormatQuery& operator=(const TPulseFormatQuery&) = delete;

    // False when the server does not know it.
    bool Format(bool input, std::string device, uint32_t& rate, uint32_t& channels, bool& monitor) {
        // On false the output arguments are left as they were, which lets the caller go on to its
        // fallback values.
        if (!m_ready) return false;
        if (device.empty()) device = input ? m_defaultSource : m_defaultSink;
        // Cleared for each query, or an unknown device would get the format of the one before.
        // Take sets it again from the callback while Run is iterating.
        m_found = false;
        if (input)
            Run(pa_context_get_source_info_by_name(
                m_context, device.c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* user) {
                    auto* self = static_cast<TPulseFormatQuery*>(user);
                    // The callback also comes once more at the end of the list, with eol set and
                    // no info to read.
                    if (eol || !info) return;
                    // A source that belongs to a sink is its monitor: it records what that sink
                    // plays.
                    self->Take(info->sample_spec, info->monitor_of_sink != PA_INVALID_INDEX);
                },
                this));
        else
            Run(pa_context_get_sink_info_by_name(
                m_context, device.c_str(),
                [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                    auto* self = static_cast<TPulseFormatQuery*>(user);
                    if (eol || !info) return;
                    self->Take(info->sample_spec, false);
                },
                this));
        if (!m_found) return false;
        rate = m_rate;
        channels = m_channels;
        monitor = m_monitor;
        return true;
    }

private:
    void Take(const pa_sample_spec& spec, bool monitor) {
        m_found = true;
        m_rate = spec.rate;
        m_channels = spec.channels;
        m_monitor = monitor;
    }
    // Turns the asynchronous request into a blocking one by driving the loop until the operation
    // has finished or been cancelled. The reference has to be dropped in either case.
    void Run(pa_operation* operation) {
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0) break;
        pa_operation_unref(operation);
    }

    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    std::string m_defaultSink;
    std::string m_defaultSource;
    bool m_found = false;
    uint32_t m_rate = 0;
    uint32_t m_channels = 0;
    bool m_monitor = false;
};

// The hint's description with its lines joined.
std::string JoinedDescription(const char* description) {
    std::string joined;
    if (!description) return joined;
    // "Card\nFront speakers" becomes "Card, Front speakers"; a null description gives an empty
    // string, and the caller then shows the ALSA name.
    for (const char* p = description; *p; ++p) joined += *p == '\n' ? std::string(", ") : std::string(1, *p);
    return joined;
}

bool IsLoopbackCard(const std::string& id) {
    // "hw:CARD=Loopback,DEV=0", "plughw:1,0": the card named after the first colon.
    const auto colon = id.find(':');
    if (colon == std::string::npos) return false;
    // "hw:CARD=Loopback,DEV=0" is cut down to "Loopback" and "plughw:1,0" to "1".
    // snd_card_get_index takes either an id or a number, and what follows the colon in a name of
    // another kind normally fails there.
    std::string card = id.substr(colon + 1);
    if (card.rfind("CARD=", 0) == 0) card = card.substr(5);
    card = card.substr(0, card.find(','));
    const int index = snd_card_get_index(card.c_str());
    if (index < 0) return false;
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(index)).c_str(), SND_CTL_NONBLOCK) < 0) return false;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    bool loopback = false;
    if (snd_ctl_card_info(ctl, info) == 0) {
        // The driver decides, not the card's id, which can be set freely.
        const char* driver = snd_ctl_card_info_get_driver(info);
        loopback = driver && (std::strcmp(driver, "Loopback") == 0 || std::strcmp(driver, "snd-aloop") == 0);
    }
    snd_ctl_close(ctl);
    return loopback;
}

// Opens the PCM in one direction (non-blocking, closed at once): whether it accepts hardware
// parameters, and the rate and channels they fix, if they fix them.
bool ProbePcm(const std::string& id, bool input, uint32_t& fixedRate, uint32_t& fixedChannels, bool& isNull) {
    // 0 means the PCM leaves the value open, so the results are reset before the first return.
    fixedRate = fixedChannels = 0;
    isNull = false;
    snd_pcm_t* pcm = nullptr;
    // A PCM that is in use may fail here as well; it is then listed as not enabled.
    if (snd_pcm_open(&pcm, id.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                     SND_PCM_NONBLOCK) < 0)
        return false;
    isNull = snd_pcm_type(pcm) == SND_PCM_TYPE_NULL;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    bool accepted = false;
    if (snd_pcm_hw_params_any(pcm, params) >= 0) {
        unsigned int low = 0, high = 0;
        int dir = 0;
        // Equal limits mean a single possible value: 48000 to 48000 fixes the rate, while 44100 to
        // 48000 leaves it at 0. The limits must be read before the parameters are set below, which
        // narrows them to one choice.
        if (snd_pcm_hw_params_get_rate_min(params, &low, &dir) == 0 &&
            snd_pcm_hw_params_get_rate_max(params, &high, &dir) == 0 && low == high)
            fixedRate = low;
        if (snd_pcm_hw_params_get_channels_min(params, &low) == 0 &&
            snd_pcm_hw_params_get_channels_max(params, &high) == 0 && low == high)
            fixedChannels = low;
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
        // Opening alone proves little, so a whole configuration is tried; closing the PCM drops it
        // again.
        accepted = snd_pcm_hw_params(pcm, params) >= 0;
    }
    snd_pcm_close(pcm);
    return accepted;
}

} // namespace

void InstallAlsaMessageHandler() {
    static std::once_flag installed;
    // call_once keeps threads that list at the same time from installing the handler twice.
    std::call_once(installed, [] { snd_lib_error_set_handler(&AlsaMessageToTrace); });
}

void ReloadAlsaConfiguration() {
    InstallAlsaMessageHandler();
    // Frees the tree behind snd_config; the next snd_config_update, such as the one in
    // DefinitionOf, builds it anew.
    snd_config_update_free_global();
}

std::vector<TAlsaEndpointEntry> ListAlsaEndpoints() {
    InstallAlsaMessageHandler();
    std::vector<TAlsaEndpointEntry> endpoints;
    void** hints = nullptr;
    // -1 asks for the PCMs of all cards along with those that belong to none.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return endpoints;
    TPulseFormatQuery server;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* ioid = snd_device_name_get_hint(*hint, "IOID");
        // The hint strings are allocated for the caller and may be null, so they are copied and
        // freed before the first continue.
        const std::string id = name ? name : "";
        const std::string direction = ioid ? ioid : "";
        const std::string joined = JoinedDescription(description);
        free(name);
        free(description);
        free(ioid);
        if (id.empty()) continue;
        const TPcmDefinition definition = DefinitionOf(id);
        if (definition.type == "null") continue;
        // Outputs come before inputs, an order callers rely on for the indexes. A hint without an
        // IOID offers both directions.
        for (const bool input : {false, true}) {
            if (!direction.empty() && direction != (input ? "Input" : "Output")) continue;
            TAlsaEndpointEntry entry;
            entry.id = id;
            entry.name = joined.empty() ? id : joined;
            entry.input = input;
            uint32_t rate = 0, channels = 0;
            bool isNull = false;
            // A failed probe does not drop the entry; it stays in the list with enabled false.
            entry.enabled = ProbePcm(id, input, rate, channels, isNull);
            // A null PCM does not block: a writer on it would pull its sources as fast as it can.
            if (isNull) break;
            bool monitor = false;
            // The probe's format counts only if both values are fixed. Otherwise a pulse PCM takes
            // the server's format, which Format writes straight into the entry, hence the empty
            // branch. Failing that, the gaps are filled: a fixed 44100 with open channels becomes
            // 44100 and 2.
            if (rate != 0 && channels != 0) {
                entry.mixfreq = rate;
                entry.mixchans = channels;
            } else if (definition.type == "pulse" &&
                       server.Format(input, definition.device, entry.mixfreq, entry.mixchans, monitor)) {
            } else {
                entry.mixfreq = rate != 0 ? rate : kFallbackRate;
                entry.mixchans = channels != 0 ? channels : kFallbackChannels;
            }
            // The test for input comes first, so no card is opened for an output. monitor can be
            // true only if the server was asked above.
            entry.loopback = input && ((definition.type == "pulse" && monitor) || IsLoopbackCard(id));
            endpoints.push_back(std::move(entry));
        }
    }
    // Frees the hint array itself; the strings taken from it were separate copies.
    snd_device_name_free_hint(hints);
    return endpoints;
}

} // namespace kestrova::sound::alsa
