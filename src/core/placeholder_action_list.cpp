#include "core/placeholder_action_list.h"

#include "core/bug_report.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaceholderActionList)

TRef<IAction> TPlaceholderActionList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IAction>(GetListItem(iIndex));
}

void TPlaceholderActionList::Execute(int32_t iPlaylist, int32_t iTimeOffset) {
    TUpdateBracket bracket(this);
    bool failed = false;
    const int32_t count = Count(); // an action that shortens the list ends the run early
    for (int32_t i = 0; i < count && i < Count(); ++i) {
        TRef<IAction> action = SupportsOrRaise<IAction>(ItemAt(i));
        if (SupportsIntf<IEmergencyAction>(action) != failed)
            continue;
        try {
            action->Execute(iPlaylist, iTimeOffset);
        } catch (const Exception& e) {
            Instance()->GetLogger()->SystemLog(lcError, Format(_("Error executing action %s: %s"),
                                                               action->GetCaption(), e.Message()));
            SaveDebugBugReport(Instance());
            failed = true;
        }
    }
}

void TPlaceholderActionList::ExecuteAsync(int32_t, int32_t) {
    throw ELogicError(Format(_("Factory: %s is not available, no library has registered it."),
                             "IActionList.ExecuteAsync"));
}

std::string TPlaceholderActionList::GetItemClassFromXML(const XmlElement& iXML) {
    std::string name = iXML.NodeName();
    return name == "Action" ? iXML.GetAttribute("Class") : name;
}

} // namespace kestrova
