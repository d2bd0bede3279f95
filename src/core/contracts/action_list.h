#pragma once
// IActionList: the actions an item runs when it starts or stops. The playout library brings
// the real list and its operations; what items need of it is the stored list.

#include "core/persistent_list.h"

namespace kestrova {

class IActionList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{FAD87D2D-108D-4C0F-87EA-B949DB7DB0A6}");
};

} // namespace kestrova
