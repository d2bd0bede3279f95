/*
 * Runs action lists under their lock with a nesting limit per thread, and resolves the class IDs
 * that list files name. A run first claims a nesting level, then the list's lock, and gives both
 * back in reverse order, also when an exception ends it.
 */
#include "core/action_list_execution.h"

#include "core/bug_report.h"
#include "core/contracts/logger.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/observable.h"
#include "core/translate.h"

#include <algorithm>
#include <exception>

namespace kestrova {

namespace {

// Lists run by this thread right now, the one being started included.
thread_local int t_runningLists = 0;

// Counts one run for as long as the object lives. With 31 lists running a 32nd still starts; the
// next is refused. The check stands before the increment because a throwing constructor gets no
// destructor call, so a refused run must leave the count untouched.
class TNestingLevel {
public:
    TNestingLevel() {
        if (t_runningLists >= kMaxActionListNesting)
            throw Exception(_("Action lists are nested too deeply."));
        ++t_runningLists;
    }
    ~TNestingLevel() { --t_runningLists; }
    TNestingLevel(const TNestingLevel&) = delete;
    TNestingLevel& operator=(const TNestingLevel&) = delete;
};

void ReportFailure(const TInstanceRef& instance, const TRef<IAction>& action,
                   const std::exception& failure) {
    instance->GetLogger()->SystemLog(
        lcError, Format(_("Error executing action %s: %s"), action->GetCaption(), failure.what()));
    SaveDebugBugReport(instance);
}

} // namespace

void ExecuteActionList(IActionList& iList, const TInstanceRef& iInstance, int32_t iPlaylist,
                       int32_t iTimeOffset) {
    // Taken before the lock, so a refused run never touches the list.
    TNestingLevel level;
    TUpdateBracket bracket(&iList);
    bool failed = false; // this run's alone: a nested list keeps its own
    // Fixed at the start: when a list of 3 grows to 5 during the run, the 2 appended actions wait
    // for the next run.
    const int32_t count = iList.GetCount();
    // An action that shortens the list ends the run early.
    for (int32_t i = 0; i < count && i < iList.GetCount(); ++i) {
        TRef<IAction> action = iList.GetItem(i);
        // With ordinary A, emergency B, ordinary C, emergency D and a failure in A, only D still
        // runs after A if B is absent; with B present, B and D run. Without a failure both are
        // skipped. An emergency action passed before the failure is not revisited.
        if (SupportsIntf<IEmergencyAction>(action) != failed)
            continue;
        try {
            action->Execute(iPlaylist, iTimeOffset);
        } catch (const std::exception& e) {
            ReportFailure(iInstance, action, e);
            failed = true;
        }
    }
}

std::string ActionClassFromXML(const XmlElement& iXML) {
    std::string name = iXML.NodeName();
    std::string classID = name == "Action" ? iXML.GetAttribute("Class") : name;
    // Applied to both spellings, so an old ID is mapped whether it came from the "Class" attribute
    // or from the element's name.
    if (classID == "EncoderLiveFeedEnable")
        return "EncoderMicInputEnable";
    if (classID == "EncoderLiveFeedDisable")
        return "EncoderMicInputDisable";
    return classID;
}

bool IsKnownActionClass(const TFactoryClassList& iKinds, const std::string& iClassID) {
    return std::any_of(iKinds.begin(), iKinds.end(), [&](const TRef<IFactoryClass>& kind) {
        // Null entries are passed over, and an empty list of kinds gives false.
        return kind && kind->GetClassID() == iClassID;
    });
}

} // namespace kestrova
