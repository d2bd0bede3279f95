#pragma once
// IPlaybackControl: one playout playlist with its players, as the engine hands it out by index.
// Its operations come with the playout playlist; actions only need to reach it.

#include "core/interface.h"

namespace kestrova {

class IPlaybackControl : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{321C3BC2-1FBC-4326-B55A-51BA6E04B136}");
};

} // namespace kestrova
