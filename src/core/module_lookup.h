#pragma once
// Finding classes and modules of an instance, and running a script file through the scripting
// module.

#include "core/contracts/instance_data.h"
#include "core/factory_class_adapter.h"

#include <string>
#include <vector>

namespace kestrova {

// The object made by the first class whose GetClassID equals classID (case-sensitive);
// raises EMessage "Unknown class: %s" when there is none.
TRef<IInterface> CreateInstanceOfClass(const TInstanceRef& instance,
                                       const std::vector<TRef<IFactoryClass>>& classes,
                                       const std::string& classID);

// The first module of the instance that supports iid; raises EMessage "Module not found" when
// there is none and raiseIfMissing, else answers null.
TRef<IModule> FindModule(const TInstanceRef& instance, const TGUID& iid, bool raiseIfMissing);

// Runs the file through the scripting module's RunScript; raises "Module not found" without one.
void RunScriptFile(const TInstanceRef& instance, const std::string& fileName);

} // namespace kestrova
