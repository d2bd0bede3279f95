#pragma once
// Registers what the core library declares (interfaces looked up by GUID at run time) and the
// modules it builds. Start-up calls each library's Register...() functions in module order.

namespace kestrova {

class TModuleCatalogue;

void RegisterCoreInterfaces();
// TCoreModule, TPlayoutModule and the modules that only name a feature.
void RegisterCoreModules(TModuleCatalogue& catalogue);

} // namespace kestrova
