#pragma once
// The shell library's registrations: it makes the main-window classes of the modes known by name,
// each once the library that builds the mode's main form has filled its creator
// (SetMainFormCreator, main_window_classes.h); the automatic main window of "playout" is this
// library's own; the browser kinds of the playout window come with it. Called after the GUI
// library's.

namespace kestrova {

class TModuleCatalogue;

void RegisterShellLibrary();
// The shell's modules: the core GUI module.
void RegisterShellModules(TModuleCatalogue& catalogue);

} // namespace kestrova
