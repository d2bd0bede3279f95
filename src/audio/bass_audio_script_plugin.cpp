/*
 * Holds the class macro of a script plugin whose overrides are empty.
 */
#include "audio/bass_audio_script_plugin.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassAudioScriptPlugin)

} // namespace kestrova
