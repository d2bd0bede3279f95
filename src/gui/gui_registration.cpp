/*
 * Fills two tables: interface types go into TInterfaceRegistry, and page forms go into
 * TKnownClasses under their class names. It has to run before the modules look those names up,
 * since they find the forms by name only.
 */
#include "gui/gui_registration.h"

#include "core/known_classes.h"
#include "gui/config/base_config_form.h"
#include "gui/config/base_config_page_form.h"
#include "gui/itempages/live_feed_page.h"
#include "gui/itempages/region_container_page.h"
#include "gui/itempages/regions_config_page.h"
#include "gui/toolwindows/tool_window_wrapper.h"

namespace kestrova {

void RegisterGuiLibrary() {
    TInterfaceRegistry::Register<IConfigFormAdapter>();
    TInterfaceRegistry::Register<IConfigForm>();
    TInterfaceRegistry::Register<IConfigPageAdapter>();
    TInterfaceRegistry::Register<IConfigPageForm>();
    TInterfaceRegistry::Register<IEditPlaylistItemPageClass>();
    TInterfaceRegistry::Register<IToolWindowWrapper>();
    // Only the address of the factory getter is stored with the name. A further page form needs
    // its own line here, with the getter that matches its kind: config page or playlist item page.
    TKnownClasses::Add(TRegionsConfigPageForm::kFormClassName,
                       &GetConfigPageFactoryClass<TRegionsConfigPageForm>);
    TKnownClasses::Add(TRegionContainerEditPlaylistItemPageForm::kFormClassName,
                       &GetItemPageFactoryClass<TRegionContainerEditPlaylistItemPageForm>);
    TKnownClasses::Add(TLiveFeedEditPlaylistItemPageForm::kFormClassName,
                       &GetItemPageFactoryClass<TLiveFeedEditPlaylistItemPageForm>);
}

} // namespace kestrova
