/*
 * Holds the loading order as a table of class names and matches it against the creators that
 * libraries have added. Add checks a name against the table, and LoadModules walks the table, not
 * the map, so the order of the Add calls has no effect on the loading order.
 */
#include "core/module_catalogue.h"

#include "core/exceptions.h"

#include <algorithm>

namespace kestrova {

// The size is also stated in the header and must change with the list; with too few names the rest
// would be empty entries.
const std::array<std::string_view, 43> kModuleOrder = {
    "TCoreModule",           "TPlayoutModule",
    "TLayoutSkinModule",     "TScriptingModule",
    "TCoreGUIModule",        "TCoreRemoteModule",
    "TCoreLoggingModule",    "TBassAudioModule",
    "TBassASIOModule",       "TBassVSTModule",
    "TBassWASAPIModule",     "TAutoCueModule",
    "TMixdownModule",        "TBassStreamingModule",
    "TSQLDatabasesModule",   "TDBLiteModule",
    "TDBProModule",          "TWindowsMixerModule",
    "TWindowsMidiModule",    "TWindowsJoystickModule",
    "TIOWarriorModule",      "TMiscDatabasesModule",
    "TDigASModule",          "TSASModule",
    "TWMClientModule",       "TDMAXModule",
    "THTTPModule",           "TInpOut32Module",
    "TAudioFileTypesModule", "TRegionsModule",
    "TPowergoldModule",      "TDHDModule",
    "TRESTModule",           "TDRS2006Module",
    "TPlaylistExportModule", "TGraphicalCueingModule",
    "TLiveFeedModule",       "TVTModule",
    "TAxiaModule",           "TEventsModule",
    "TMixEditorModule",      "TLiquidCartwallModule",
    "TMultiInstanceModule",
};

void TModuleCatalogue::Add(const std::string& className, TCreator creator) {
    if (std::find(kModuleOrder.begin(), kModuleOrder.end(), className) == kModuleOrder.end())
        throw ELogicError("The module " + className + " has no place in the module order");
    // Adding the same name again replaces the earlier creator.
    m_creators[className] = std::move(creator);
}

void TModuleCatalogue::LoadModules(const TInstanceRef& iInstance) const {
    // The map sorts by name and would put TAutoCueModule before TCoreModule; walking the table
    // loads TCoreModule first.
    for (std::string_view name : kModuleOrder) {
        auto it = m_creators.find(name);
        if (it != m_creators.end())
            iInstance->AddModule(it->second(iInstance));
    }
}

} // namespace kestrova
