/*
 * Expands the class macro for TStubAudioSource, whose methods are defined in the header.
 */
#include "support/stub_audio_source.h"

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TStubAudioSource)

} // namespace kestrova::test
