#pragma once
// The factory's creators of the item kinds that play nothing (break, command, dummy) and of the
// dummy item that a ".TXT" item file describes. The playlist library installs them at start-up.

#include "core/standard_creators.h"

namespace kestrova {

void InstallPlaylistItemCreators(TStandardCreators& ioCreators);

} // namespace kestrova
