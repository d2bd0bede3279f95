/*
 * Swaps the factory's action lists for ones that note the arguments of ExecuteAsync and run
 * nothing. The creator applies to lists made after InstallRecordingActionLists, so install it
 * before the items under test build theirs.
 */
#include "support/recording_action_list.h"

#include "core/standard_creators.h"

#include <gtest/gtest.h>

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TRecordingActionList)

void TRecordingActionList::ExecuteAsync(int32_t iDefaultPlaylist, int32_t iTimeOffset) {
    std::lock_guard guard(m_runsLock);
    m_runs.emplace_back(iDefaultPlaylist, iTimeOffset);
}

std::vector<std::pair<int32_t, int32_t>> TRecordingActionList::AsyncRuns() {
    std::lock_guard guard(m_runsLock);
    // Returns a copy made under the lock, so runs added later do not disturb the caller.
    return m_runs;
}

void InstallRecordingActionLists(TFactory& factory) {
    factory.InstallCreators([](TStandardCreators& creators) {
        creators.CreateActionList = [](const TInstanceRef& instance) {
            return TRef<IActionList>(New<TRecordingActionList>(instance).get());
        };
    });
}

std::vector<std::pair<int32_t, int32_t>> AsyncRunsOf(const TRef<IActionList>& list) {
    auto* recording = dynamic_cast<TRecordingActionList*>(list.get());
    if (!recording) {
        // Marks the test as failed but lets it continue with an empty result.
        ADD_FAILURE() << "the action list is not a recording one";
        return {};
    }
    return recording->AsyncRuns();
}

} // namespace kestrova::test
