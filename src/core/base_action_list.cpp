/*
 * Runs a list's actions in order, switching from ordinary to emergency actions after the first
 * failure, and maps stored XML elements to the kinds of action to create. A per-thread counter
 * limits how deeply lists can run one another.
 */
#include "core/base_action_list.h"

#include "core/bug_report.h"
#include "core/contracts/logger.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/translate.h"

#include <algorithm>
#include <exception>

namespace kestrova {

namespace {

// Lists run by this thread right now, the one being started included.
thread_local int t_runningLists = 0;

// Counts one running list for its lifetime. The check comes before the increment because a
// constructor that throws gets no destructor call to undo it.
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

} // namespace

KESTROVA_CLASS_IMPL(TBaseActionList)

TRef<IAction> TBaseActionList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IAction>(GetListItem(iIndex));
}

void TBaseActionList::Execute(int32_t iPlaylist, int32_t iTimeOffset) {
    // Comes before the bracket, so a run refused for its depth never takes the list's lock.
    TNestingLevel level;
    TUpdateBracket bracket(this);
    bool failed = false; // this run's alone: a nested list keeps its own
    // Fixed at the start, so actions appended during the run are not executed by it.
    const int32_t count = Count();
    // An action that shortens the list ends the run early.
    for (int32_t i = 0; i < count && i < Count(); ++i) {
        TRef<IAction> action = GetItem(i);
        // Skips emergency actions before a failure and ordinary ones after it. In A, E1, B, E2
        // with E1 and E2 as emergency actions, a failure in B runs only E2, since E1 has already
        // been passed.
        if (SupportsIntf<IEmergencyAction>(action) != failed)
            continue;
        try {
            action->Execute(iPlaylist, iTimeOffset);
        } catch (const std::exception& e) {
            Instance()->GetLogger()->SystemLog(
                lcError, Format(_("Error executing action %s: %s"), action->GetCaption(), e.what()));
            SaveDebugBugReport(Instance());
            failed = true;
        }
    }
}

std::string TBaseActionList::GetItemClassFromXML(const XmlElement& iXML) {
    std::string name = iXML.NodeName();
    std::string classID = name == "Action" ? iXML.GetAttribute("Class") : name;
    if (classID == "EncoderLiveFeedEnable")
        return "EncoderMicInputEnable";
    if (classID == "EncoderLiveFeedDisable")
        return "EncoderMicInputDisable";
    return classID;
}

TRef<IPersistentListItem> TBaseActionList::CreateItemOfClass(const TFactoryClassList& classes,
                                                             const std::string& classID) {
    // The base class is asked only for a registered kind; any other yields null here.
    bool known = std::any_of(classes.begin(), classes.end(), [&](const TRef<IFactoryClass>& kind) {
        return kind && kind->GetClassID() == classID;
    });
    return known ? TPersistentList::CreateItemOfClass(classes, classID) : nullptr;
}

} // namespace kestrova
