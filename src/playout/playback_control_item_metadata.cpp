/*
 * Supplies the class plumbing for the run-time data of playlist items.
 */
#include "playout/playback_control_item_metadata.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBasePlaybackControlItemMetadata)

} // namespace kestrova
