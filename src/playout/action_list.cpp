/*
 * Prepares an asynchronous run: the list is cloned and its runner built inside one update bracket,
 * and the instance gets the runner only after that bracket has ended.
 */
#include "playout/action_list.h"

#include "core/interface_cast.h"
#include "playout/action_runner.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TActionList)

void TActionList::ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) {
    TRef<IRunnable> runner;
    {
        TUpdateBracket bracket(this);
        if (GetCount() == 0)
            return;
        TRef<IActionList> copy = SupportsOrRaise<IActionList>(Clone(true));
        runner = TRef<IRunnable>(
            New<TActionRunner>(Instance(), copy, iDefaultPlaylist, iTimeOffset).get());
    }
    Instance()->ExecuteAsync(runner);
}

} // namespace kestrova
