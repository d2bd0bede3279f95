#include "sound/internal/last_error.h"
#include "sound/internal/sound_config.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "sound/device.h"

#include <map>
#include <mutex>

namespace kestrova::sound {

using namespace internal;

namespace {

struct TSettings {
    std::mutex lock;
    std::map<uint32_t, uint32_t> values{
        {CONFIG_UPDATEPERIOD, 10},   {CONFIG_FLOATDSP, 0},     {CONFIG_NET_TIMEOUT, 5000},
        {CONFIG_NET_BUFFER, 5000},   {CONFIG_NET_PREBUF, 75},  {CONFIG_NET_PLAYLIST, 0},
        {CONFIG_UPDATETHREADS, 1},   {CONFIG_NET_READTIMEOUT, 0}, {CONFIG_SPLIT_BUFFER, 2000},
        {CONFIG_BUFFER, 500},
    };
    std::map<uint32_t, std::string> texts{{CONFIG_NET_AGENT, "Kestrova"}, {CONFIG_NET_CAFILE, ""}};
};

TSettings& Settings() {
    static TSettings settings;
    return settings;
}

bool ValidValue(uint32_t option, uint32_t value) {
    switch (option) {
    case CONFIG_NET_PREBUF: return value <= 100;
    case CONFIG_NET_BUFFER: return value > 0;
    case CONFIG_SPLIT_BUFFER: return value >= 10 && value <= 60000;
    case CONFIG_NET_PLAYLIST: return value <= 2;
    default: return true;
    }
}

// The buffer settings for the next played stream are the calling thread's own once it set them:
// a device sets them right before it creates its stream, and other threads doing the same at
// that moment must not change them under it. A set also becomes the default of threads that
// never set their own (start-up settings).
bool IsThreadOption(uint32_t option) { return option == CONFIG_BUFFER || option == CONFIG_UPDATEPERIOD; }

thread_local std::map<uint32_t, uint32_t> t_values;

} // namespace

bool SetConfig(uint32_t option, uint32_t value) {
    TSettings& s = Settings();
    std::lock_guard guard(s.lock);
    auto it = s.values.find(option);
    if (it == s.values.end() || !ValidValue(option, value)) return Fail(ERROR_ILLPARAM, false);
    it->second = value;
    if (IsThreadOption(option)) t_values[option] = value;
    return Succeed(true);
}

uint32_t GetConfig(uint32_t option) {
    TSettings& s = Settings();
    std::lock_guard guard(s.lock);
    auto it = s.values.find(option);
    if (it == s.values.end()) return Fail(ERROR_ILLPARAM, 0xFFFFFFFFu);
    if (auto own = t_values.find(option); own != t_values.end()) return Succeed(own->second);
    return Succeed(it->second);
}

bool SetConfigPtr(uint32_t option, const std::string& value) {
    TSettings& s = Settings();
    std::lock_guard guard(s.lock);
    auto it = s.texts.find(option);
    if (it == s.texts.end()) return Fail(ERROR_ILLPARAM, false);
    it->second = value;
    return Succeed(true);
}

std::string GetConfigPtr(uint32_t option) {
    TSettings& s = Settings();
    std::lock_guard guard(s.lock);
    auto it = s.texts.find(option);
    if (it == s.texts.end()) return Fail(ERROR_ILLPARAM, std::string());
    return Succeed(it->second);
}

namespace internal {

TNetSettings NetSettings() {
    TSettings& s = Settings();
    std::lock_guard guard(s.lock);
    return TNetSettings{s.values[CONFIG_NET_TIMEOUT], s.values[CONFIG_NET_READTIMEOUT],
                        s.values[CONFIG_NET_BUFFER],  s.values[CONFIG_NET_PREBUF],
                        s.values[CONFIG_NET_PLAYLIST] != 0, s.texts[CONFIG_NET_AGENT],
                        s.texts[CONFIG_NET_CAFILE]};
}

} // namespace internal

} // namespace kestrova::sound
