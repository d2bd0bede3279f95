#pragma once
// TNormalizeEffect: raises or lowers a whole file so that its loudest moment reaches the target
// level. It scans the file's peak first, then attaches one fixed volume.

#include "audio/effects/base_bass_audio_effect.h"

namespace kestrova {

class TNormalizeEffect : public TBaseBassAudioEffect, public virtual INormalizeEffect {
    KESTROVA_CLASS(TNormalizeEffect)
public:
    static constexpr float kDefaultTargetLevel = 0.0f;

    explicit TNormalizeEffect(const TInstanceRef& iInstance) : TBaseBassAudioEffect(iInstance) {}
    static std::string GetClassDescription();

    float GetTargetLevel() override { return LockedGetSingle(m_targetLevel); }
    void SetTargetLevel(float iValue) override {
        LockedSetSingle(m_targetLevel, iValue, cdCOGeneral);
    }

    // Reads the channel to its end for its peak (positions are 64-bit, so any length scans),
    // sets it back to 0 in every case, and when the peak is above 0 attaches FX_BFX_VOLUME of
    // 10^(TargetLevel/20) / peak. A silent file is left as it is.
    void ApplyEffect(sound::HSTREAM& ioStream,
                     const TRef<IProgressIndicator>& iProgressIndicator) override;

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    // "Normalize (-1 dB)": the description and the rounded level.
    std::string DoGetCaption() override;

private:
    float m_targetLevel = kDefaultTargetLevel;
};

} // namespace kestrova
