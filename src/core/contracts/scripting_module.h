#pragma once
// IScriptingModule: the scripting feature module, found among the instance's modules by this
// interface.

#include "core/interface.h"

#include <string>

namespace kestrova {

class IScriptingModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{18C5E1CB-273C-44EE-B9E9-02779A6EF0B9}");
    // Runs the script file synchronously in the calling thread; its errors are raised.
    virtual void RunScript(const std::string& iFileName) = 0;
};

} // namespace kestrova
