#include "audio/forms/audio_forms_registration.h"

#include "audio/forms/bass_asio_config_page.h"
#include "audio/forms/bass_wasapi_config_page.h"
#include "core/known_classes.h"

namespace kestrova {

void RegisterAudioFormsLibrary() {
    TKnownClasses::Add(TBassWAPIConfigPageForm::kFormClassName, &GetConfigPageFactoryClass<TBassWAPIConfigPageForm>);
    TKnownClasses::Add(TBassASIOConfigPageForm::kFormClassName, &GetConfigPageFactoryClass<TBassASIOConfigPageForm>);
}

} // namespace kestrova
