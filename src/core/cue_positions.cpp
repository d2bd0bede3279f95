/*
 * Maps cue positions to categories and categories to colours, and works out from an item's
 * positions and the instance's settings when its sound has ended.
 */
#include "core/cue_positions.h"

#include "core/contracts/instance_data.h"

#include <algorithm>

namespace kestrova {

TCuePositionCategory GetCuePositionCategory(TCuePositionType type) {
    switch (type) {
    case ptCueIn:
        return cpcCueIn;
    case ptRamp1:
    case ptRamp2:
    case ptRamp3:
        return cpcRamp;
    case ptHookIn:
    case ptHookFade:
    case ptHookOut:
        return cpcHook;
    case ptOutro:
        return cpcOutro;
    case ptStartNext:
        return cpcStartNext;
    case ptFadeOut:
        return cpcFadeOut;
    case ptCueOut:
        return cpcCueOut;
    default:
        return cpcMisc;
    }
}

TColor CuePositionCategoryColor(TCuePositionCategory category) {
    // Entries follow the enum order, so a new category needs its colour at the same index:
    // cpcCueOut, index 6, gives 0x0000FF, pure red.
    static constexpr TColor kColors[] = {0x00FF00, 0x00FFFF, 0xFF00FF, 0x008080,
                                         0xC0DCC0, 0xF0CAA6, 0x0000FF, 0x4080FF};
    return category <= cpcMisc ? kColors[category] : kColors[cpcMisc];
}

TTimeValue CalcFadeEnd(const TRef<IInstanceData>& instance, const TCuePositions& positions,
                       TTimeValue duration, TTimeValue fadeDuration) {
    const TTimeValue fadeOut = positions[ptFadeOut];
    const TTimeValue cueOut = positions[ptCueOut];
    if (fadeOut <= 0)
        return cueOut > 0 ? cueOut : duration;
    if (instance->GetOptions().Contains(goFadeOutToCueOut) && cueOut > fadeOut)
        return cueOut;
    // With Fade Out at 170, a fade of 5 and a duration of 180 the end is 175, or 172 if Cue Out is
    // 172.
    const TTimeValue fade = fadeDuration > 0 ? fadeDuration : instance->GetDefaultFadeDuration();
    const TTimeValue end = std::min(duration, fadeOut + fade);
    if (cueOut <= 0)
        return end;
    // A Cue Out at 165 would precede that fade, so the result is 170.
    return fadeOut >= cueOut ? fadeOut : std::min(cueOut, end);
}

} // namespace kestrova
