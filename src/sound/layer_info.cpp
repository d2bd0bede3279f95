// What the layer tells about itself: its call level and the demuxers of the installed decoder.
#include "sound/internal/last_error.h"
#include "sound/sound.h"

#include <atomic>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kestrova::sound {

namespace {

std::atomic<uint32_t> g_versionForTest{0};

} // namespace

uint32_t GetVersion() {
    const uint32_t injected = g_versionForTest.load();
    return internal::Succeed(injected != 0 ? injected : kLayerVersion);
}

void SetVersionForTest(uint32_t version) { g_versionForTest.store(version); }

bool HasDemuxer(const std::string& name) { return av_find_input_format(name.c_str()) != nullptr; }

} // namespace kestrova::sound
