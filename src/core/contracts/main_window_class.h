#pragma once
// IMainWindowClass: a run mode of the program. Modules register one per mode under the
// main-window category; the start-up finds the class whose GetClassID equals the mode asked for
// and runs it with the instance.

#include "core/factory_class_adapter.h"

namespace kestrova {

class IMainWindowClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{F1B4F65B-1B71-44F9-A829-FBD3EF49A2AA}");
    // Runs the program in this mode; returns when the mode's main window has closed.
    virtual void Run(const TInstanceRef& iInstance) = 0;
};

// The factory category of the main-window classes.
inline constexpr TGUID kMainWindowClassCategory =
    TGUID::Parse("{7E8D7CDD-8488-4B1F-834F-8A956E65CF16}");

// The run modes, as the main-window classes answer GetClassID.
inline constexpr const char* kModePlayout = "playout";
inline constexpr const char* kModeLayout = "layout";
inline constexpr const char* kModeDesigner = "designer";
inline constexpr const char* kModeConfig = "config";
inline constexpr const char* kModeTag = "tag";
inline constexpr const char* kModeDatabase = "db";

} // namespace kestrova
