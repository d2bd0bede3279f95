#pragma once
// IRunnable: code run later in the instance's asynchronous thread.

#include "core/interface.h"

namespace kestrova {

class IRunnable : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{4BE3C890-A674-465F-AEDE-A8B337604478}");
    virtual void Run() = 0;
};

} // namespace kestrova
