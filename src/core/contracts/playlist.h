#pragma once
// IPlaylist and IMultiPlaylist: the stored lists of playlist items.

#include "core/persistent_list.h"

namespace kestrova {

class IPlaylist : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{080ABDEE-191D-4702-9A5E-C4BFE8EA815F}");
};

// Items placed at offsets on one timeline, by region.
class IMultiPlaylist : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}");
};

} // namespace kestrova
