#pragma once
// Cue position categories, their colours, and the end of audible playback.

#include "core/contracts/configuration.h" // TColor
#include "core/date_time.h"
#include "core/interface.h"
#include "core/item_enums.h"

#include <array>

namespace kestrova {

class IInstanceData;

enum TCuePositionCategory : uint8_t {
    cpcCueIn,
    cpcRamp,
    cpcHook,
    cpcOutro,
    cpcStartNext,
    cpcFadeOut,
    cpcCueOut,
    cpcMisc,
};

// The twelve cue positions of an item, indexed by TCuePositionType; 0 means "not set".
using TCuePositions = std::array<TTimeValue, EnumCount<TCuePositionType>()>;

TCuePositionCategory GetCuePositionCategory(TCuePositionType type);
TColor CuePositionCategoryColor(TCuePositionCategory category); // red in the low byte

// Where audible playback ends: Cue Out or Duration without a Fade Out position; with one, its
// fade (fadeDuration, else the instance's default) ended, bounded by Cue Out.
TTimeValue CalcFadeEnd(const TRef<IInstanceData>& instance, const TCuePositions& positions,
                       TTimeValue duration, TTimeValue fadeDuration);

} // namespace kestrova
