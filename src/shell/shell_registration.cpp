/*
 * Registers the shell's window kinds, fills the main form creators that nobody has set, and adds
 * the core GUI module to the catalogue.
 */
#include "shell/shell_registration.h"

#include "core/module_catalogue.h"
#include "shell/auto_main_form.h"
#include "shell/config/config_registration.h"
#include "shell/core_gui_module.h"
#include "shell/layout_main_form.h"
#include "shell/main_window_classes.h"
#include "shell/tag_files_form.h"
#include "window/browsers/browser_registration.h"
#include "window/toolwindows/tool_window_registration.h"

#include <utility>

namespace kestrova {

void RegisterShellLibrary() {
    RegisterBrowserKinds();
    RegisterToolWindowKinds();
    // The test keeps a creator set before this call, so another form can stand in for the default
    // one.
    if (!HasMainFormCreator(mfAuto))
        SetMainFormCreator(mfAuto, CreateAutoMainForm);
    RegisterConfigProgram();
    if (!HasMainFormCreator(mfLayout))
        SetMainFormCreator(mfLayout, CreateLayoutMainForm);
    if (!HasMainFormCreator(mfTag))
        SetMainFormCreator(mfTag, CreateTagFilesForm);
    // Setting a creator again makes its classes known; the ones still empty stay unknown.
    for (TMainFormKind kind : {mfAuto, mfLayout, mfConfig, mfTag}) {
        if (!HasMainFormCreator(kind))
            continue;
        // This is a copy, so moving it back leaves the table with the same function while
        // SetMainFormCreator adds the class names again.
        TMainFormCreator creator = MainFormCreator(kind);
        SetMainFormCreator(kind, std::move(creator));
    }
}

void RegisterShellModules(TModuleCatalogue& catalogue) {
    catalogue.Add<TCoreGUIModule>();
}

} // namespace kestrova
