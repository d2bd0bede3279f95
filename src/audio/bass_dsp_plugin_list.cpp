/*
 * Keeps a list of DSP plug-ins in step with one channel and with the configuration. Attach stores
 * the channel handle and passes it to the plug-ins already present; ItemInserted reads the same
 * field, so later additions join that channel. LoadConfig recreates plug-ins from numbered entries
 * and hands them to Add, and SaveConfig writes entries under the same numbering. Changes run in an
 * update bracket, lookups and saving in a read bracket.
 */
#include "audio/bass_dsp_plugin_list.h"

#include "core/contracts/configuration.h"
#include "core/contracts/factory.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/module_lookup.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassDSPPluginList)

namespace {

// Load and save share this name, so their numbering agrees: index 2 gives "DSPPlugin2".
std::string DSPPluginName(int32_t index) { return Format("DSPPlugin%d", index); }

} // namespace

TRef<IBassDSPPlugin> TBassDSPPluginList::GetItem(int32_t iIndex) {
    TReadBracket lock(this);
    CheckIndex(iIndex, Count());
    return Supports<IBassDSPPlugin>(ItemAt(iIndex));
}

void TBassDSPPluginList::Attach(uint32_t iChannel) {
    TUpdateBracket bracket(this);
    // Thrown before m_channel changes, so the plug-ins stay on the first channel until Detach.
    if (m_channel != 0) throw Exception("VST plugins are already attached");
    m_channel = iChannel;
    for (int32_t i = 0; i < Count(); ++i)
        if (auto plugin = Supports<IBassDSPPlugin>(ItemAt(i))) plugin->Attach(m_channel);
}

void TBassDSPPluginList::Detach() {
    TUpdateBracket bracket(this);
    m_channel = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (auto plugin = Supports<IBassDSPPlugin>(ItemAt(i))) plugin->Detach();
}

void TBassDSPPluginList::ItemInserted(const TItem& item, const TItem& metadata, int32_t index) {
    TBaseList::ItemInserted(item, metadata, index);
    // With no channel set the plug-in just waits in the list until Attach reaches it.
    if (m_channel != 0)
        if (auto plugin = Supports<IBassDSPPlugin>(item)) plugin->Attach(m_channel);
}

void TBassDSPPluginList::LoadConfig(S iCategory, S iSection) {
    TUpdateBracket bracket(this);
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    const TFactoryClassList addable = Instance()->GetFactory()->GetClasses(IBassDSPPlugin::IID);
    // No count is stored: the first missing type ends the loop, so entries 0, 1 and 3 load only
    // two plug-ins.
    for (int32_t i = 0;; ++i) {
        const std::string name = DSPPluginName(i);
        const std::string type = iSection.empty() ? config->ReadString(iCategory, name, "Type", "")
                                                  : config->ReadString(iCategory, iSection, name + "Type", "");
        if (type.empty()) break;
        auto plugin = SupportsOrRaise<IBassDSPPlugin>(CreateInstanceOfClass(Instance(), addable, type));
        if (iSection.empty())
            plugin->LoadConfig(iCategory, name, "");
        else
            plugin->LoadConfig(iCategory, iSection, name);
        // Added after its settings are loaded, so a plug-in that is attached on insertion is
        // already configured.
        Add(plugin);
    }
}

void TBassDSPPluginList::SaveConfig(S iCategory, S iSection) {
    TReadBracket lock(this);
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    for (int32_t i = 0; i < Count(); ++i) {
        auto plugin = Supports<IBassDSPPlugin>(ItemAt(i));
        if (!plugin) continue;
        if (iSection.empty())
            plugin->SaveConfig(iCategory, DSPPluginName(i), "");
        else
            plugin->SaveConfig(iCategory, iSection, DSPPluginName(i));
    }
    // The first section after the last plug-in goes, so that a later load stops there.
    if (iSection.empty()) config->EraseSection(iCategory, DSPPluginName(Count()));
}

} // namespace kestrova
