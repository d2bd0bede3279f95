/*
 * Makes nine configuration pages known by class name and installs the creator of the configuration
 * program's main form.
 */
#include "shell/config/config_registration.h"

#include "core/known_classes.h"
#include "shell/config/audio_devices_config_page.h"
#include "shell/config/cartwall_favorites_config_page.h"
#include "shell/config/cartwall_general_config_page.h"
#include "shell/config/cartwall_options_config_page.h"
#include "shell/config/cartwall_window_config_page.h"
#include "shell/config/config_form.h"
#include "shell/config/config_object_list_config_page.h"
#include "shell/main_window_classes.h"

namespace kestrova {

namespace {

// Pairs the page's kFormClassName with the function that supplies its factory class. The table in
// TCoreGUIModule refers to pages by name as text, so the two spellings have to agree.
template <class T> void MakeConfigPageKnown() {
    TKnownClasses::Add(T::kFormClassName, &GetConfigPageFactoryClass<T>);
}

} // namespace

void RegisterConfigProgram() {
    MakeConfigPageKnown<TAudioDevicesConfigPageForm>();
    MakeConfigPageKnown<TDatabasesConfigPageForm>();
    MakeConfigPageKnown<TRemotesConfigPageForm>();
    MakeConfigPageKnown<TLogInterfacesConfigPageForm>();
    MakeConfigPageKnown<TScreenObjectsConfigPageForm>();
    MakeConfigPageKnown<TCartwallGeneralConfigPageForm>();
    MakeConfigPageKnown<TCartwallOptionsConfigPageForm>();
    MakeConfigPageKnown<TCartwallWindowConfigPageForm>();
    MakeConfigPageKnown<TCartwallFavoritesConfigPageForm>();
    // A creator already set for mfConfig is kept, so one installed before this call takes
    // precedence.
    if (!HasMainFormCreator(mfConfig))
        SetMainFormCreator(mfConfig, CreateConfigForm);
}

} // namespace kestrova
