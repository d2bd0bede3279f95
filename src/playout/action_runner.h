#pragma once
// TActionRunner: an action list waiting to run in the instance's message thread, with the
// default playlist and time offset its caller gave.

#include "core/contracts/action.h"
#include "core/contracts/runnable.h"
#include "core/instance_object.h"

namespace kestrova {

class TActionRunner : public TInstanceObject, public virtual IRunnable {
    KESTROVA_CLASS(TActionRunner)
public:
    TActionRunner(const TInstanceRef& iInstance, TRef<IActionList> iList, int32_t iPlaylist,
                  int32_t iTimeOffset);

    // The instance's message thread: runs the list with Execute.
    void Run() override;

private:
    const TRef<IActionList> m_actionList;
    const int32_t m_playlist;
    const int32_t m_timeOffset;
};

} // namespace kestrova
