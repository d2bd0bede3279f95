#pragma once
// TBaseBassMixer: a mixer stream of the sound layer that a device hands to its sources, which
// plug their channels into it. The devices derive the concrete mixers.

#include "core/update_object.h"
#include "sound/sound.h"

namespace kestrova {

class IBassMixer : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E72E375A-C483-4E93-9A1C-CB55F97C0C47}");
    virtual uint32_t GetChannel() = 0;
    virtual int32_t GetChannelCount() = 0;
    virtual int32_t GetSamplerate() = 0;
};

class TBaseBassMixer : public TUpdateObject, public virtual IBassMixer {
    KESTROVA_CLASS(TBaseBassMixer)
public:
    TBaseBassMixer(const TInstanceRef& iInstance, uint32_t iChannel);

    uint32_t GetChannel() override { return m_channel; }
    int32_t GetChannelCount() override { return static_cast<int32_t>(m_channelInfo.chans); }
    int32_t GetSamplerate() override { return static_cast<int32_t>(m_channelInfo.freq); }

protected:
    const sound::TChannelInfo& ChannelInfo() const { return m_channelInfo; }

private:
    const uint32_t m_channel;
    sound::TChannelInfo m_channelInfo;
};

} // namespace kestrova
