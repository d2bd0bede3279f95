#pragma once
// TPlaceholderActionList: the action list the factory makes until the playout library installs
// its own. It stores, loads and runs like the real one, so items and the instance can keep and
// run action lists before the playout library is there; only running later is missing.

#include "core/base_action_list.h"

namespace kestrova {

class TPlaceholderActionList : public TBaseActionList {
    KESTROVA_CLASS(TPlaceholderActionList)
public:
    using TBaseActionList::TBaseActionList;

    // Raises: running lists in the instance's thread comes with the playout library's list.
    void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) override;
};

} // namespace kestrova
