#pragma once
// Every library's registrations in module order: the classes each makes known by name and the
// modules it builds. The executable calls it before the main block; tests that must see the
// program's own wiring (documents saved and reopened, class tables resolved) call it too.

namespace kestrova {

class TModuleCatalogue;

void RegisterProgramLibraries(TModuleCatalogue& catalogue);

} // namespace kestrova
