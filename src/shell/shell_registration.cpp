#include "shell/shell_registration.h"

#include "shell/main_window_classes.h"

#include <utility>

namespace kestrova {

void RegisterShellLibrary() {
    // Setting a creator again makes its classes known; the ones still empty stay unknown.
    for (TMainFormKind kind : {mfAuto, mfLayout, mfConfig, mfTag}) {
        if (!HasMainFormCreator(kind))
            continue;
        TMainFormCreator creator = MainFormCreator(kind);
        SetMainFormCreator(kind, std::move(creator));
    }
}

} // namespace kestrova
