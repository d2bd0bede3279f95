#pragma once
// An action list that records its asynchronous runs instead of running them, installed as the
// factory's action list so that items' start and stop lists can be asked what ran.

#include "core/factory.h"
#include "core/placeholder_action_list.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kestrova::test {

class TRecordingActionList : public TPlaceholderActionList {
    KESTROVA_CLASS(TRecordingActionList)
public:
    using TPlaceholderActionList::TPlaceholderActionList;

    void ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) override;
    // (default playlist, time offset) of every ExecuteAsync, in order.
    std::vector<std::pair<int32_t, int32_t>> AsyncRuns();

private:
    std::mutex m_runsLock;
    std::vector<std::pair<int32_t, int32_t>> m_runs;
};

// Makes the factory create recording lists wherever an action list is made.
void InstallRecordingActionLists(TFactory& factory);
// The runs recorded by list, which must be a recording list.
std::vector<std::pair<int32_t, int32_t>> AsyncRunsOf(const TRef<IActionList>& list);

} // namespace kestrova::test
