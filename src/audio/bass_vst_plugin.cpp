/*
 * Hosts one sound-layer effect on the channel of its DSP base class and carries the parameter
 * values across reloads. Changes of file name or priority arrive in IncUpdateState as change
 * flags; like attaching and detaching, they end in ApplyToChannel, which unloads the old effect
 * before it loads the new one. While an effect is loaded, its own values are the current ones, and
 * m_params supplies the starting values for the next load. A handle of 0 means that nothing is
 * loaded, and m_attachedChannel keeps the channel the handle was set on, because removal needs
 * both.
 */
#include "audio/bass_vst_plugin.h"

#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassVSTPlugin)

namespace {

// Numbering starts at 0: prefix "Fx" and index 2 give "FxParam2".
std::string VSTParamKey(const std::string& prefix, size_t index) { return Format("%sParam%d", prefix, int32_t(index)); }

} // namespace

TBassVSTPlugin::TBassVSTPlugin(const TInstanceRef& iInstance) : TBaseBassDSPPlugin(iInstance) {
    m_editorContext.Instance = iInstance;
}

std::string TBassVSTPlugin::GetClassDescription() { return _("LV2 Plugin"); }

std::unique_ptr<TMessageQueue> TBassVSTPlugin::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

void TBassVSTPlugin::BeforeDestruction() {
    MarkClosed();
    {
        TUpdateBracket bracket(this);
        // The effect is removed before the base class winds down; with the handle at 0, a later
        // ApplyToChannel finds nothing to unload.
        if (m_vstHandle != 0) {
            StoreParams();
            sound::VST_ChannelRemoveDSP(m_attachedChannel, m_vstHandle);
            m_vstHandle = 0;
        }
    }
    TBaseBassDSPPlugin::BeforeDestruction();
}

void TBassVSTPlugin::IncUpdateState() {
    TBaseBassDSPPlugin::IncUpdateState();
    // The file name is tested first: its reload passes the current priority as well, so a change
    // of both needs only one reload.
    if (ChangeFlags() & cdDSPFilename) {
        // Another plug-in: the old one's values would mean nothing to it, so they are not read
        // back on unloading either.
        m_params.clear();
        ApplyToChannel(Channel(), false);
    } else if (ChangeFlags() & cdDSPPriority) {
        // The priority is handed over only when an effect is set on a channel, so a new one needs
        // a full reload with the values kept.
        ApplyToChannel(Channel());
    }
}

void TBassVSTPlugin::DoLoadConfig(S iCategory, S iSection, S iPrefix) {
    TBaseBassDSPPlugin::DoLoadConfig(iCategory, iSection, iPrefix);
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    m_filename = config->ReadString(iCategory, iSection, iPrefix + "Filename", "");
    m_params.clear();
    // No count is stored, so the first empty or absent key ends the list: with Param0, Param1 and
    // Param3 present, two values are read.
    for (size_t i = 0;; ++i) {
        const std::string key = VSTParamKey(iPrefix, i);
        if (config->ReadString(iCategory, iSection, key, "").empty()) break;
        // "." and "," both read; a text that is no number counts as 0.
        m_params.push_back(config->ReadFloat(iCategory, iSection, key, 0.0f));
    }
}

void TBassVSTPlugin::DoSaveConfig(S iCategory, S iSection, S iPrefix) {
    TBaseBassDSPPlugin::DoSaveConfig(iCategory, iSection, iPrefix);
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    config->WriteString(iCategory, iSection, iPrefix + "Filename", m_filename);
    std::vector<float> values = m_params;
    // A loaded effect is asked directly, since its values may have moved since m_params was
    // filled.
    if (m_vstHandle != 0) {
        values.clear();
        for (int32_t i = 0; i < sound::VST_GetParamCount(m_vstHandle); ++i)
            values.push_back(sound::VST_GetParam(m_vstHandle, i));
    }
    // Always with ".": a change of the machine's locale must not turn the values into 0.
    for (size_t i = 0; i < values.size(); ++i) config->WriteFloat(iCategory, iSection, VSTParamKey(iPrefix, i), values[i]);
    // A load stops at the first missing value, so values of an earlier, longer list stay unread.
    config->DeleteKey(iCategory, iSection, VSTParamKey(iPrefix, values.size()));
}

std::string TBassVSTPlugin::DoGetCaption() {
    TReadBracket lock(this);
    return m_vstHandle != 0 ? m_info.effectName : m_filename;
}

void TBassVSTPlugin::StoreParams() {
    m_params.clear();
    for (int32_t i = 0; i < sound::VST_GetParamCount(m_vstHandle); ++i)
        m_params.push_back(sound::VST_GetParam(m_vstHandle, i));
}

void TBassVSTPlugin::ApplyToChannel(uint32_t newChannel, bool keepParams) {
    if (m_vstHandle != 0) {
        // The values must be read before the removal, while the handle is still valid.
        if (keepParams) StoreParams();
        sound::VST_ChannelRemoveDSP(m_attachedChannel, m_vstHandle);
        m_vstHandle = 0;
    }
    m_attachedChannel = newChannel;
    if (newChannel == 0) return;
    m_vstHandle = sound::VST_ChannelSetDSP(newChannel, m_filename, 0, Priority());
    if (m_vstHandle == 0) {
        // The plug-in stays attached without effect; whoever listens to the output should learn why.
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcWarning, Format(_("The LV2 plugin %s is not loaded: %s"), m_filename,
                                                sound::VST_ErrorGetText()));
        return;
    }
    sound::VST_GetInfo(m_vstHandle, m_info);
    if (!m_editorContext.QueueHandle) m_editorContext.QueueHandle = GetMessageHandle();
    sound::VST_SetCallback(m_vstHandle, &TBassVSTPlugin::EditorCallback, &m_editorContext);
    // The stored list may not fit the effect: of five values for three parameters the last two are
    // ignored, and with three values for five parameters the last two parameters stay as loaded.
    const size_t count = std::min(m_params.size(), static_cast<size_t>(sound::VST_GetParamCount(m_vstHandle)));
    for (size_t i = 0; i < count; ++i) sound::VST_SetParam(m_vstHandle, static_cast<int32_t>(i), m_params[i]);
}

// Being static, it reaches the plug-in only through user, the address of m_editorContext, which
// therefore has to outlive the loaded effect.
int32_t TBassVSTPlugin::EditorCallback(sound::HVST vst, uint32_t action, uint32_t, uint32_t, void* user) {
    if (action == sound::VST_EDITOR_RESIZED)
        PostToCallbackTarget(user, "BASS_VST_EDITOR_RESIZED", {TVariant(static_cast<int32_t>(vst))});
    return 0;
}

} // namespace kestrova
