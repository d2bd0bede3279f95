#pragma once
// ILayoutSkinModule: marks the module of the placed screen ("layout", "designer") and of the skin
// (the configuration category "skin").

#include "core/interface.h"

namespace kestrova {

class ILayoutSkinModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{4A8050E9-B71E-4772-9786-710D805FFBF3}");
};

} // namespace kestrova
