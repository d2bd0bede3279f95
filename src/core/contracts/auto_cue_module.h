#pragma once
// IAutoCueModule: the settings of the automatic cue detection, kept by its module and read by
// the engine at every scan.

#include "core/contracts/module.h"
#include "core/item_enums.h"

namespace kestrova {

class IAutoCueModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{4E8A0C71-2D95-4B3E-A6F8-19C7B5D2E03A}");
    // Per cue position type; the engine uses cue-in, fade-out and cue-out.
    virtual bool GetEnabled(TCuePositionType iType) = 0;
    virtual void SetEnabled(TCuePositionType iType, bool iValue) = 0;
    virtual int32_t GetThreshold(TCuePositionType iType) = 0; // dB
    virtual void SetThreshold(TCuePositionType iType, int32_t iValue) = 0;
    // Seconds between fade-out and cue-out at most; 0: no limit.
    virtual double GetMaxFadeLength() = 0;
    virtual void SetMaxFadeLength(double iValue) = 0;
};

} // namespace kestrova
