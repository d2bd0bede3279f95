/*
 * Attaches a compressor with the current settings to the decoding channel. Loading and saving both
 * walk the one table that Settings answers, so a setting added there is covered by both.
 */
#include "audio/effects/compressor_effect.h"

#include "core/contracts/configuration.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TCompressorEffect)

std::string TCompressorEffect::GetClassDescription() {
    return _("Compressor");
}

void TCompressorEffect::ApplyEffect(sound::HSTREAM& ioStream, const TRef<IProgressIndicator>&) {
    // The values go in by position, so their order must match the structure's. The fields are read
    // directly, as ProcessFile already holds the update bracket.
    const sound::TBfxCompressor2 parameters{m_gain, m_threshold, m_ratio, m_attack, m_release, 0};
    AttachFX(ioStream, sound::FX_BFX_COMPRESSOR2, &parameters);
}

void TCompressorEffect::DoLoadConfig(S iCategory, S iSection) {
    TBaseBassAudioEffect::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    // Each field's present value is passed as the default for its key.
    for (const TSetting& setting : Settings())
        LockedSetSingle(*setting.field,
                        config->ReadFloat(iCategory, iSection, setting.key, *setting.field),
                        cdCOGeneral);
}

void TCompressorEffect::DoSaveConfig(S iCategory, S iSection) {
    TBaseBassAudioEffect::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    for (const TSetting& setting : Settings())
        config->WriteFloat(iCategory, iSection, setting.key, *setting.field);
}

} // namespace kestrova
