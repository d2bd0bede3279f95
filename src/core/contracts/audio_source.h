#pragma once
// IAudioSource: what the playout's audio engine plays for one item. Only the operations the
// lower libraries read are declared here; the engine adds the rest with its classes.

#include "core/date_time.h"
#include "core/interface.h"
#include "core/shared_types.h"

namespace kestrova {

class IAudioSource : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
    // Whether the source has cue positions and a current playback position.
    virtual bool IsCueable() = 0;
    // Seconds on the item's timeline, the one its cue positions are measured on.
    virtual TTimeValue GetPosition() = 0;
    // The playable length in seconds; the aggregated items read it to bring the durations of
    // their inner items up to date.
    virtual TTimeValue GetDuration() = 0;
    // The region the source plays for (0: the common programme).
    virtual void SetRegion(TRegion iValue) = 0;
};

} // namespace kestrova
