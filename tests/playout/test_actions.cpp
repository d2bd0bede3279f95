/*
 * Keeps one journal of test action runs for the whole process. Each DoExecute here hands its
 * title, playlist and time offset to Note, which stores the run under the lock and then calls the
 * hook. Readers get copies, so they can look at the runs while other threads add more. Runs and
 * hook outlast a single test, so a test that counts runs needs Clear first.
 */
#include "test_actions.h"

#include "core/exceptions.h"
#include "core/factory_class_adapter.h"
#include "core/simple_thread.h"

#include <mutex>

namespace kestrova::test {

namespace {

struct TJournalState {
    std::mutex lock;
    std::vector<TActionRun> runs;
    std::function<void(const std::string&)> onExecute;
};

TJournalState& State() {
    // Built on the first call, which C++ makes thread-safe, so no static initialisation order
    // matters.
    static TJournalState state;
    return state;
}

} // namespace

std::vector<TActionRun> TActionJournal::Runs() {
    std::lock_guard guard(State().lock);
    return State().runs;
}

std::vector<std::string> TActionJournal::Titles() {
    std::vector<std::string> titles;
    // Runs() takes the lock and returns a copy; locking here as well would deadlock, as std::mutex
    // is not recursive.
    for (const TActionRun& run : Runs())
        titles.push_back(run.title);
    return titles;
}

void TActionJournal::Clear() {
    std::lock_guard guard(State().lock);
    State().runs.clear();
    State().onExecute = nullptr;
}

void TActionJournal::SetOnExecute(std::function<void(const std::string&)> hook) {
    std::lock_guard guard(State().lock);
    State().onExecute = std::move(hook);
}

void TActionJournal::Note(const std::string& title, int32_t playlist, int32_t timeOffset) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard guard(State().lock);
        State().runs.push_back({title, playlist, timeOffset, GetCurrentThreadName()});
        // The hook is copied under the lock and called after its release, so it may itself call
        // Runs, Clear or SetOnExecute without deadlocking.
        hook = State().onExecute;
    }
    if (hook)
        hook(title);
}

KESTROVA_CLASS_IMPL(TTestCountAction)
KESTROVA_CLASS_IMPL(TTestFailAction)
KESTROVA_CLASS_IMPL(TTestEmergencyAction)
KESTROVA_CLASS_IMPL(TTestNestedAction)
KESTROVA_CLASS_IMPL(TTestForeignThrowAction)
KESTROVA_CLASS_IMPL(TTestMicInputAction)

void TTestCountAction::DoExecute(int32_t iPlaylist, int32_t iTimeOffset) {
    TActionJournal::Note(GetTitle(), iPlaylist, iTimeOffset);
}

void TTestCountAction::NotifyChange() {
    // A call with no flags set is not counted and leaves the last flags as they were, but the base
    // still gets it.
    if (ChangeFlags() != 0) {
        ++m_notifications;
        m_lastFlags = ChangeFlags();
    }
    TBaseAction::NotifyChange();
}

void TTestFailAction::DoExecute(int32_t iPlaylist, int32_t iTimeOffset) {
    TActionJournal::Note(GetTitle(), iPlaylist, iTimeOffset);
    throw Exception("boom");
}

void TTestNestedAction::DoExecute(int32_t iPlaylist, int32_t iTimeOffset) {
    TActionJournal::Note(GetTitle(), iPlaylist, iTimeOffset);
    // The list runs after this action's own note, with the same playlist and offset, so the outer
    // title precedes the inner ones in the journal.
    if (m_list)
        m_list->Execute(iPlaylist, iTimeOffset);
}

void TTestForeignThrowAction::DoExecute(int32_t iPlaylist, int32_t iTimeOffset) {
    TActionJournal::Note(GetTitle(), iPlaylist, iTimeOffset);
    throw TForeignFailure{42};
}

void RegisterTestActions(IFactory& iFactory) {
    for (const TInstanceObjectClass* kind :
         {&TTestCountAction::Class(), &TTestFailAction::Class(), &TTestEmergencyAction::Class(),
          &TTestNestedAction::Class(), &TTestForeignThrowAction::Class(),
          &TTestMicInputAction::Class()})
        iFactory.RegisterClass(IAction::IID, GetFactoryClass(*kind), 0);
}

} // namespace kestrova::test
