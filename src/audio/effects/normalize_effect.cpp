/*
 * Brings a file to a target level in two passes. ApplyEffect first reads the decoding channel
 * through for its peak and rewinds it, then attaches one constant gain that works during the
 * rendering ProcessFile does afterwards.
 */
#include "audio/effects/normalize_effect.h"

#include "core/contracts/configuration.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TNormalizeEffect)

namespace {

// A level word of ChannelGetLevel: 32767 is full scale.
constexpr double kNormalizeFullScaleWord = 32767.0;

} // namespace

std::string TNormalizeEffect::GetClassDescription() {
    return _("Normalize");
}

void TNormalizeEffect::ApplyEffect(sound::HSTREAM& ioStream,
                                   const TRef<IProgressIndicator>& iProgressIndicator) {
    // The indicator must not be null here; ProcessFile puts a dummy in place of a missing one.
    IProgressIndicator& progress = *iProgressIndicator;
    const sound::QWORD length = sound::ChannelGetLength(ioStream, sound::POS_BYTE);
    progress.SetTitle(_("Processing..."));
    progress.SetMax(kProgressMax);
    progress.StartProgress();
    double peak = 0.0;
    int32_t shown = -1;
    try {
        for (;;) {
            // Asking a decoding channel for its level consumes the data measured, so each call
            // moves on and the loop ends with the first failed call.
            const uint32_t level = sound::ChannelGetLevel(ioStream);
            if (level == sound::LEVEL_FAILED)
                break;
            // The two halves of the word are the left and right levels. A half of 16384 counts as
            // about 0.5.
            peak = std::max({peak, (level & 0xFFFFu) / kNormalizeFullScaleWord,
                             (level >> 16) / kNormalizeFullScaleWord});
            ShowProgress(progress, ioStream, length, shown);
        }
    } catch (...) {
        progress.StopProgress();
        sound::ChannelSetPosition(ioStream, 0, sound::POS_BYTE);
        throw;
    }
    progress.StopProgress();
    // Without the rewind the rendering would start at the end and find no samples.
    sound::ChannelSetPosition(ioStream, 0, sound::POS_BYTE);
    // The test also keeps a silent file from dividing by zero. With a target of -6 dB and a peak
    // of 0.25 the gain is 0.501 / 0.25, about 2.
    if (peak > 0.0) {
        const sound::TBfxVolume parameters{
            0, static_cast<float>(std::pow(10.0, m_targetLevel / 20.0) / peak)};
        AttachFX(ioStream, sound::FX_BFX_VOLUME, &parameters);
    }
}

void TNormalizeEffect::DoLoadConfig(S iCategory, S iSection) {
    TBaseBassAudioEffect::DoLoadConfig(iCategory, iSection);
    SetTargetLevel(Config()->ReadFloat(iCategory, iSection, "TargetLevel", m_targetLevel));
}

void TNormalizeEffect::DoSaveConfig(S iCategory, S iSection) {
    TBaseBassAudioEffect::DoSaveConfig(iCategory, iSection);
    Config()->WriteFloat(iCategory, iSection, "TargetLevel", m_targetLevel);
}

// A level of -2.5 shows as "-2 dB", and -1.5 does too.
std::string TNormalizeEffect::DoGetCaption() {
    // Half-way values round to the even neighbour.
    return Format("%s (%d dB)", GetClassDescription(),
                  static_cast<int>(std::nearbyint(m_targetLevel)));
}

} // namespace kestrova
