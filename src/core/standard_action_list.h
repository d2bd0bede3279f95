#pragma once
// The eight standard action lists of the instance, each stored as "<Name>Actions.kva" in the
// folder "config" of the root folder (salOnAir gives config/OnAirActions.kva).

#include "core/contracts/action.h"
#include "core/contracts/instance_data.h"
#include "core/instance_enums.h"

#include <string>

namespace kestrova {

std::string StandardActionListFileName(const TInstanceRef& instance, TStandardActionList list);

// A new list from the factory, loaded from its file when that exists. A file that cannot be
// loaded is logged as a warning and gives an empty list.
TRef<IActionList> LoadStandardActionList(const TInstanceRef& instance, TStandardActionList list);
void SaveStandardActionList(const TInstanceRef& instance, TStandardActionList list,
                            const TRef<IActionList>& actions);

} // namespace kestrova
