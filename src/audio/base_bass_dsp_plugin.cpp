/*
 * Wraps the overridable Do methods in the plug-in's lock: the update bracket for loading,
 * attaching and detaching, the read lock for saving. A channel of 0 means not attached, and the
 * last channel outlives Detach so that Reattach can return to it.
 */
#include "audio/base_bass_dsp_plugin.h"

#include "core/contracts/configuration.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassDSPPlugin)

void TBaseBassDSPPlugin::LoadConfig(S iCategory, S iSection, S iPrefix) {
    TUpdateBracket bracket(this);
    DoLoadConfig(iCategory, iSection, iPrefix);
}

void TBaseBassDSPPlugin::SaveConfig(S iCategory, S iSection, S iPrefix) {
    TReadBracket lock(this);
    DoSaveConfig(iCategory, iSection, iPrefix);
}

void TBaseBassDSPPlugin::Attach(uint32_t iChannel) {
    TUpdateBracket bracket(this);
    if (m_channel != 0) throw Exception("Already attached");
    m_channel = iChannel;
    DoAttach();
    // Remembered only after DoAttach has succeeded, so a failed attempt does not change where
    // Reattach goes.
    m_lastChannel = m_channel;
}

void TBaseBassDSPPlugin::Reattach() {
    TUpdateBracket bracket(this);
    if (m_channel != 0) return;
    m_channel = m_lastChannel;
    // Still 0 when nothing was ever attached, and then nothing happens.
    if (m_channel != 0) DoAttach();
}

void TBaseBassDSPPlugin::Detach() {
    TUpdateBracket bracket(this);
    // DoDetach runs while Channel() still names the channel it has to leave.
    if (m_channel != 0) DoDetach();
    m_channel = 0;
}

void TBaseBassDSPPlugin::DoLoadConfig(S iCategory, S iSection, S iPrefix) {
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        m_priority = config->ReadInteger(iCategory, iSection, iPrefix + "Priority", 0);
}

void TBaseBassDSPPlugin::DoSaveConfig(S iCategory, S iSection, S iPrefix) {
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    // The class ID tells the owner which plug-in to create; DoLoadConfig does not read it.
    config->WriteString(iCategory, iSection, iPrefix + "Type", GetClass().GetClassID());
    config->WriteInteger(iCategory, iSection, iPrefix + "Priority", m_priority);
}

} // namespace kestrova
