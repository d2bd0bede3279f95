/*
 * Supplies the ExecuteAsync that always throws ELogicError, ignoring both arguments and naming the
 * refused call in the translated text.
 */
#include "core/placeholder_action_list.h"

#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaceholderActionList)

void TPlaceholderActionList::ExecuteAsync(int32_t, int32_t) {
    throw ELogicError(Format(_("Factory: %s is not available, no library has registered it."),
                             "IActionList.ExecuteAsync"));
}

} // namespace kestrova
