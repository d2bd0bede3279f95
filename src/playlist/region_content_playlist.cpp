/*
 * Holds the class macro's implementation part; the behaviour is inherited.
 */
#include "playlist/region_content_playlist.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TRegionContentPlaylist)

} // namespace kestrova
