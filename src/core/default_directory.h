#pragma once
// The folders file dialogs last used, remembered per kind of dialog.

#include "core/contracts/configuration.h"
#include "core/instance_enums.h"

#include <string>

namespace kestrova {

// Category "defaultdirectories", section "DefaultDirectories", key the stored name
// ("OpenPlaylist" for ddOpenPlaylist).
std::string GetDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                                const std::string& iDefault);
// Remembers folder as the one the next dialog of that kind opens in.
void SetDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                         const std::string& folder);

// A relative name joined to the remembered folder (when one is remembered); other names as
// they are. The process's current folder is never changed: other threads resolve names too.
std::string ResolveInDefaultDirectory(IConfiguration& config, TDefaultDirectory directory,
                                      const std::string& name);

} // namespace kestrova
