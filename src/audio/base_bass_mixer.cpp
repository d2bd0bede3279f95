/*
 * Reads the channel's info once at construction; the count and rate getters answer from that copy.
 */
#include "audio/base_bass_mixer.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassMixer)

TBaseBassMixer::TBaseBassMixer(const TInstanceRef& iInstance, uint32_t iChannel)
    : TUpdateObject(iInstance), m_channel(iChannel) {
    sound::ChannelGetInfo(m_channel, m_channelInfo);
}

} // namespace kestrova
