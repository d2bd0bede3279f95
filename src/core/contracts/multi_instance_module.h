#pragma once
// IMultiInstanceModule: marks the feature of several playout copies running side by side. Without
// a module supporting it a playout-type mode runs once per installation.

#include "core/interface.h"

namespace kestrova {

class IMultiInstanceModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{9482182D-EB43-4952-8B8E-77E218482D03}");
};

} // namespace kestrova
