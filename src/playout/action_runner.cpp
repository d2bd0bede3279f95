/*
 * Runs a held action list once, with the playlist and offset fixed at construction; whatever
 * Execute raises passes out of Run.
 */
#include "playout/action_runner.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TActionRunner)

TActionRunner::TActionRunner(const TInstanceRef& iInstance, TRef<IActionList> iList,
                             int32_t iPlaylist, int32_t iTimeOffset)
    : TInstanceObject(iInstance), m_actionList(std::move(iList)), m_playlist(iPlaylist),
      m_timeOffset(iTimeOffset) {}

void TActionRunner::Run() {
    m_actionList->Execute(m_playlist, m_timeOffset);
}

} // namespace kestrova
