#pragma once
// IGraphicalCueingModule: the feature module that draws waveforms and edits cue points. The
// playlist window and the player panels show their waveform parts only while a loaded module
// supports it; its operations come with the module itself.

#include "core/interface.h"

namespace kestrova {

class IGraphicalCueingModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{E246851E-198F-4CBB-8CF1-844E25814553}");
};

} // namespace kestrova
