#pragma once
// IModule: a feature module. When the instance loads it at start-up it registers its classes in
// the factory; it also names the remote commands it adds to the instance's vocabulary.
// IScriptPlugin: what the script engine asks of every class registered under its category.

#include "core/contracts/strings.h"
#include "core/observable.h"

#include <string>

namespace kestrova {

class IModule : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{41A1FA3D-E334-484B-BD7D-CFDCE75AE31D}");
    virtual std::string GetID() = 0;
    virtual std::string GetDescription() = 0; // display name, translated
    virtual std::string GetAuthor() = 0;
    virtual std::string GetVersion() = 0;
    // A new list of the remote command words the module adds.
    virtual TRef<IStrings> GetCommandList() = 0;
    // Registers the module's classes; called once when the instance loads the module.
    virtual void Initialize() = 0;
    // Called once at shut-down, in reverse order of loading.
    virtual void Finalize() = 0;
};

class IKestrovaScript; // the script object; declared by the scripting library

class IScriptPlugin : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{3E7D1010-5A3B-420D-87B4-AE41B911ECCF}");
    // Adds the plug-in's import units (its types and interfaces) to the script engine.
    virtual void AddImports(const TRef<IKestrovaScript>& iScript) = 0;
    // Registers the plug-in's native script functions with their declarations.
    virtual void RegisterFunctions(const TRef<IKestrovaScript>& iScript) = 0;
    // The script object is being destroyed.
    virtual void ReleaseScript() = 0;
};

} // namespace kestrova
