/*
 * Maps each standard action list to a file below the root folder and moves lists between file and
 * memory. Loading and saving take the name from the same function, so they meet at the same file.
 * A missing file or an Exception while loading still gives the caller a usable, empty list,
 * whereas an error while saving is passed on.
 */
#include "core/standard_action_list.h"

#include "core/contracts/factory.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/translate.h"

#include <filesystem>

namespace kestrova {

std::string StandardActionListFileName(const TInstanceRef& instance, TStandardActionList list) {
    return IncludeTrailingPathDelimiter(instance->GetRootFolder()) + "config/" +
           GetEnumNameWithoutPrefix(list) + "Actions.kva";
}

TRef<IActionList> LoadStandardActionList(const TInstanceRef& instance, TStandardActionList list) {
    TRef<IActionList> actions = instance->GetFactory()->CreateActionList();
    std::string fileName = StandardActionListFileName(instance, list);
    std::error_code error;
    // This overload reports errors through its argument instead of throwing; a path that cannot be
    // examined counts as missing.
    if (!std::filesystem::exists(fileName, error))
        return actions;
    try {
        actions->LoadFromFile(fileName);
    } catch (const Exception& e) {
        instance->GetLogger()->SystemLog(lcWarning,
                                         Format(_("Error loading %s: %s"), fileName, e.Message()));
        actions->Clear(); // what loaded before the failing entry is not used either
    }
    return actions;
}

void SaveStandardActionList(const TInstanceRef& instance, TStandardActionList list,
                            const TRef<IActionList>& actions) {
    actions->SaveToFile(StandardActionListFileName(instance, list));
}

} // namespace kestrova
