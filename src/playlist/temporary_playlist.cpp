/*
 * Supplies the class support for a playlist whose CalculateTimes does nothing.
 */
#include "playlist/temporary_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TTemporaryPlaylist)

} // namespace kestrova
