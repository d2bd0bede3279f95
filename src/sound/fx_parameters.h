#pragma once
// The parameter records of FXSetParameters, one per effect type.

#include "sound/graph_constants.h"

#include <cstdint>

namespace kestrova::sound {

struct TBfxVolume {
    int32_t lChannel; // 0 or BFX_CHANALL: all; otherwise bit n selects channel n
    float fVolume;    // linear
};
struct TBfxEnvNode {
    double pos; // seconds
    float val;  // linear gain
};
struct TBfxVolumeEnv {
    int32_t lChannel;
    int32_t lNodeCount;
    const TBfxEnvNode* pNodes; // copied
    bool bFollow;              // true: node times are the source position; false: time since set
};
struct TBfxEcho3 {
    float fDryMix;
    float fWetMix;
    float fDelay; // seconds
    int32_t lChannel;
};
struct TBfxCompressor2 {
    float fGain;      // dB after compression
    float fThreshold; // dBFS
    float fRatio;     // >= 1
    float fAttack;    // ms
    float fRelease;   // ms
    int32_t lChannel;
};

} // namespace kestrova::sound
