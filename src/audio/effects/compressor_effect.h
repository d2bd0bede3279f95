#pragma once
// TCompressorEffect: runs a whole file through a dynamic range compressor (FX_BFX_COMPRESSOR2
// on every channel).

#include "audio/effects/base_bass_audio_effect.h"

#include <array>

namespace kestrova {

class TCompressorEffect : public TBaseBassAudioEffect, public virtual ICompressorEffect {
    KESTROVA_CLASS(TCompressorEffect)
public:
    explicit TCompressorEffect(const TInstanceRef& iInstance) : TBaseBassAudioEffect(iInstance) {}
    static std::string GetClassDescription();

    float GetGain() override { return LockedGetSingle(m_gain); }
    void SetGain(float iValue) override { LockedSetSingle(m_gain, iValue, cdCOGeneral); }
    float GetThreshold() override { return LockedGetSingle(m_threshold); }
    void SetThreshold(float iValue) override { LockedSetSingle(m_threshold, iValue, cdCOGeneral); }
    float GetRatio() override { return LockedGetSingle(m_ratio); }
    void SetRatio(float iValue) override { LockedSetSingle(m_ratio, iValue, cdCOGeneral); }
    float GetAttack() override { return LockedGetSingle(m_attack); }
    void SetAttack(float iValue) override { LockedSetSingle(m_attack, iValue, cdCOGeneral); }
    float GetRelease() override { return LockedGetSingle(m_release); }
    void SetRelease(float iValue) override { LockedSetSingle(m_release, iValue, cdCOGeneral); }

    // No scan: the compressor works as the data is read; the indicator is not used.
    void ApplyEffect(sound::HSTREAM& ioStream,
                     const TRef<IProgressIndicator>& iProgressIndicator) override;

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    struct TSetting {
        const char* key;
        float* field;
    };
    // The stored keys in their order, each with its field.
    std::array<TSetting, 5> Settings() {
        return {{{"Gain", &m_gain},
                 {"Threshold", &m_threshold},
                 {"Ratio", &m_ratio},
                 {"Attack", &m_attack},
                 {"Release", &m_release}}};
    }

    float m_gain = 0.0f;        // dB after compression
    float m_threshold = -15.0f; // dB
    float m_ratio = 3.0f;
    float m_attack = 10.0f;  // ms
    float m_release = 50.0f; // ms
};

} // namespace kestrova
