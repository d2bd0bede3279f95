#pragma once
// TBaseBassDSPPlugin: an audio effect that sits on one channel of the sound layer (the mixer of
// the streaming encoder or of an encoder connection, through TBassDSPPluginList). The base keeps
// the priority, the channel it is attached to (and the last one, for Reattach), and stores the
// type and priority under the key prefix its owner gives.

#include "core/update_object.h"

#include <cstdint>
#include <string>

namespace kestrova {

// Change flags of a DSP plug-in.
inline constexpr TChangeFlags cdDSPPriority = 1;
inline constexpr TChangeFlags cdDSPFilename = 2;

class IBassDSPPlugin : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{7DA02831-C8E6-4142-A96D-AA83C1E196E6}");
    using S = const std::string&;

    virtual std::string GetCaption() = 0;
    virtual void LoadConfig(S iCategory, S iSection, S iPrefix) = 0;
    virtual void SaveConfig(S iCategory, S iSection, S iPrefix) = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetPriority(int32_t iValue) = 0;
    // Raises "Already attached" when attached.
    virtual void Attach(uint32_t iChannel) = 0;
    // Attaches again to the channel of the last Attach.
    virtual void Reattach() = 0;
    virtual void Detach() = 0;
};

class TBaseBassDSPPlugin : public TUpdateObject, public virtual IBassDSPPlugin {
    KESTROVA_CLASS(TBaseBassDSPPlugin)
public:
    using TUpdateObject::TUpdateObject;

    std::string GetCaption() override { return DoGetCaption(); }
    void LoadConfig(S iCategory, S iSection, S iPrefix) override;
    void SaveConfig(S iCategory, S iSection, S iPrefix) override;
    int32_t GetPriority() override { return LockedGet(m_priority); }
    void SetPriority(int32_t iValue) override { LockedSet(m_priority, iValue, cdDSPPriority); }
    void Attach(uint32_t iChannel) override;
    void Reattach() override;
    void Detach() override;

protected:
    // Inside the update bracket.
    virtual void DoLoadConfig(S iCategory, S iSection, S iPrefix);
    // Under the read lock.
    virtual void DoSaveConfig(S iCategory, S iSection, S iPrefix);
    // Inside the update bracket, Channel set: put the effect on Channel / take it off.
    virtual void DoAttach() {}
    virtual void DoDetach() {}
    // The class's description.
    virtual std::string DoGetCaption() { return GetClass().GetClassDescription(); }

    // With the lock held.
    uint32_t Channel() const { return m_channel; }
    int32_t Priority() const { return m_priority; }

private:
    uint32_t m_channel = 0;
    uint32_t m_lastChannel = 0;
    int32_t m_priority = 0;
};

} // namespace kestrova
