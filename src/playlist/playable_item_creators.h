#pragma once
// The factory's creators of the playable item kinds this library builds (containers, silence,
// streams) and of the hook container. The playlist library installs them at start-up.

#include "core/standard_creators.h"

namespace kestrova {

void InstallPlayableItemCreators(TStandardCreators& ioCreators);

} // namespace kestrova
