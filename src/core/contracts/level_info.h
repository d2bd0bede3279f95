#pragma once
// ILevelInfo: the current levels of something that sounds (audio sources, record devices,
// encoders), polled by the level meters.

#include "core/observable.h"

#include <vector>

namespace kestrova {

// Linear amplitudes per channel, 0 = silence.
using TLevelArray = std::vector<float>;

class ILevelInfo : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{DC19434C-BAA8-4DFE-9433-82B89BE6BDE1}");
    virtual int32_t GetLevelChannelCount() = 0;
    // False when no levels are available now.
    virtual bool GetLevels(TLevelArray& oLevels) = 0;
};

} // namespace kestrova
