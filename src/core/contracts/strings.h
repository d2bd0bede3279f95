#pragma once
// IStrings: the thread-safe name/value string list passed between objects, scripts and threads.
// Its operations come with the string-list adapter.

#include "core/interface.h"

namespace kestrova {

class IStrings : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{A6212977-E9D0-4D30-BB9F-A4EDDD956125}");
};

} // namespace kestrova
