#include "core/placeholder_action_list.h"

#include "core/action_list_execution.h"
#include "core/format.h"
#include "core/interface_cast.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaceholderActionList)

TRef<IAction> TPlaceholderActionList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IAction>(GetListItem(iIndex));
}

void TPlaceholderActionList::Execute(int32_t iPlaylist, int32_t iTimeOffset) {
    ExecuteActionList(*this, Instance(), iPlaylist, iTimeOffset);
}

void TPlaceholderActionList::ExecuteAsync(int32_t, int32_t) {
    throw ELogicError(Format(_("Factory: %s is not available, no library has registered it."),
                             "IActionList.ExecuteAsync"));
}

std::string TPlaceholderActionList::GetItemClassFromXML(const XmlElement& iXML) {
    return ActionClassFromXML(iXML);
}

TRef<IPersistentListItem> TPlaceholderActionList::CreateItemOfClass(const TFactoryClassList& classes,
                                                  const std::string& classID) {
    if (!IsKnownActionClass(classes, classID))
        return nullptr;
    return TPersistentList::CreateItemOfClass(classes, classID);
}

} // namespace kestrova
