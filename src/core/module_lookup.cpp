/*
 * Searches linearly through class factories and through the instance's module list, where the
 * first match wins. RunScriptFile builds on FindModule to reach the scripting module.
 */
#include "core/module_lookup.h"

#include "core/contracts/module.h"
#include "core/contracts/scripting_module.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

TRef<IInterface> CreateInstanceOfClass(const TInstanceRef& instance,
                                       const std::vector<TRef<IFactoryClass>>& classes,
                                       const std::string& classID) {
    // Empty entries are skipped. The first match ends the search, whatever its CreateInstance
    // answers.
    for (const auto& factoryClass : classes)
        if (factoryClass && factoryClass->GetClassID() == classID)
            return factoryClass->CreateInstance(instance);
    throw EMessage(Format(_("Unknown class: %s"), classID));
}

TRef<IModule> FindModule(const TInstanceRef& instance, const TGUID& iid, bool raiseIfMissing) {
    if (TRef<IModuleList> modules = instance->GetModules()) {
        // The count is read once, so a module added during the search is not looked at.
        for (int32_t i = 0, count = modules->GetCount(); i < count; ++i) {
            TRef<IModule> module = modules->GetItem(i);
            if (module && SupportsGUID(module.get(), iid))
                return module;
        }
    }
    // An instance without a module list ends here too, like one without a match.
    if (raiseIfMissing)
        throw EMessage(_("Module not found"));
    return nullptr;
}

void RunScriptFile(const TInstanceRef& instance, const std::string& fileName) {
    // Passing true means a missing module raises here, so the next line needs no null check.
    TRef<IModule> module = FindModule(instance, IScriptingModule::IID, true);
    Supports<IScriptingModule>(module)->RunScript(fileName);
}

} // namespace kestrova
