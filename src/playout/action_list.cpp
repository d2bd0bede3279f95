#include "playout/action_list.h"

#include "core/action_list_execution.h"
#include "core/interface_cast.h"
#include "playout/action_runner.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TActionList)

TRef<IAction> TActionList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IAction>(GetListItem(iIndex));
}

void TActionList::Execute(int32_t iPlaylist, int32_t iTimeOffset) {
    ExecuteActionList(*this, Instance(), iPlaylist, iTimeOffset);
}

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

std::string TActionList::GetItemClassFromXML(const XmlElement& iXML) {
    return ActionClassFromXML(iXML);
}

TRef<IPersistentListItem> TActionList::CreateItemOfClass(const TFactoryClassList& classes,
                                                  const std::string& classID) {
    if (!IsKnownActionClass(classes, classID))
        return nullptr;
    return TPersistentList::CreateItemOfClass(classes, classID);
}

} // namespace kestrova
