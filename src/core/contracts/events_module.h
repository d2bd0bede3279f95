#pragma once
// IEventsModule: marks the event scheduler feature. A playout playlist keeps an event list only
// when one of the instance's modules supports it.

#include "core/interface.h"

namespace kestrova {

class IEventsModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{EFE60756-17D9-48FD-AC28-1E712D8102E7}");
};

} // namespace kestrova
