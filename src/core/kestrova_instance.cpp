/*
 * Supplies the product's own steps to the general instance: the playout mode, the INI
 * configuration and the loading of modules.
 */
#include "core/kestrova_instance.h"

#include "core/ini_file_configuration.h"
#include "core/module_catalogue.h"

namespace kestrova {

TKestrovaInstance::TKestrovaInstance(TConstructionKey key, const std::string& mode,
                                     const TModuleCatalogue& modules)
    : TInstanceData(key), m_catalogue(&modules) {
    SetPlayoutMode(IsPlayoutMode(mode));
}

bool TKestrovaInstance::IsPlayoutMode(const std::string& mode) {
    return mode.empty() || mode == "playout" || mode == "layout";
}

TRef<IConfiguration> TKestrovaInstance::CreateConfig() {
    // "config" is appended directly, so the root folder must end with its separator.
    return TIniFileConfiguration::Create(GetRootFolder() + "config");
}

void TKestrovaInstance::RegisterModules() {
    const TModuleCatalogue* catalogue = m_catalogue;
    // Cleared before loading, so a repeated or nested call loads nothing.
    m_catalogue = nullptr;
    if (catalogue)
        catalogue->LoadModules(Self());
}

} // namespace kestrova
