#pragma once
// IAudioEffect: a configured effect that renders a whole audio file offline, and the settings
// of the two built-in effects. The audio module registers the effects in the factory under
// IAudioEffect's GUID.

#include "core/contracts/config_object.h"
#include "core/contracts/stream.h"
#include "core/dummy_progress_indicator.h"

namespace kestrova {

class IAudioEffect : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{2AE9E432-0EDE-43CA-9CF0-460E5608864A}");
    // Decodes iFile, runs it through the effect and answers the result as a 32-bit float WAV
    // stream with the source's channels and rate. A null indicator shows nothing; cancelling
    // answers what was rendered so far.
    virtual TRef<IStream> ProcessFile(const TRef<IStream>& iFile,
                                      const TRef<IProgressIndicator>& iProgressIndicator) = 0;
};

class INormalizeEffect : public virtual IAudioEffect {
public:
    KESTROVA_INTERFACE("{6C1E2B0A-4F7D-4E55-9B8A-3D2F1C0E7A61}");
    virtual float GetTargetLevel() = 0; // dB
    virtual void SetTargetLevel(float iValue) = 0;
};

class ICompressorEffect : public virtual IAudioEffect {
public:
    KESTROVA_INTERFACE("{9B47D3E2-1A6C-4B8F-8E25-7C0D5F3A9B14}");
    virtual float GetGain() = 0; // dB
    virtual void SetGain(float iValue) = 0;
    virtual float GetThreshold() = 0; // dB
    virtual void SetThreshold(float iValue) = 0;
    virtual float GetRatio() = 0;
    virtual void SetRatio(float iValue) = 0;
    virtual float GetAttack() = 0; // ms
    virtual void SetAttack(float iValue) = 0;
    virtual float GetRelease() = 0; // ms
    virtual void SetRelease(float iValue) = 0;
};

} // namespace kestrova
