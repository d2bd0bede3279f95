#pragma once
// TBaseModule: the base of every feature module. Its ID comes from the class name ("TCoreModule"
// gives "Core"); subclasses register their classes in Initialize after calling the inherited one.
// TBaseScriptPlugin: the base of the modules' script plug-ins.

#include "core/contracts/module.h"
#include "core/update_object.h"

namespace kestrova {

class TBaseModule : public TUpdateObject, public virtual IModule {
    KESTROVA_CLASS(TBaseModule)
public:
    using TUpdateObject::TUpdateObject;

    // Raises "Cannot determine module ID: %s" for a class not named T...Module.
    std::string GetID() override;
    std::string GetDescription() override { return GetID(); }
    std::string GetAuthor() override;
    std::string GetVersion() override;
    TRef<IStrings> GetCommandList() override;
    void Initialize() override {}
    // Lets go of the instance, so that instance and modules do not keep each other alive; the
    // module posts nothing from then on.
    void Finalize() override;
};

class TBaseScriptPlugin : public TUpdateObject, public virtual IScriptPlugin {
    KESTROVA_CLASS(TBaseScriptPlugin)
public:
    using TUpdateObject::TUpdateObject;
    static std::string GetClassTypeDescription();
};

} // namespace kestrova
