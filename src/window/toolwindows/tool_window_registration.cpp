/*
 * Enters the tool window classes and their settings dialogs in the table of known classes. Two
 * small templates pair each class name with the address of a factory class function, and
 * RegisterToolWindowKinds calls them once for each class. No window or dialog is created here.
 */
#include "window/toolwindows/tool_window_registration.h"

#include "core/known_classes.h"
#include "window/pfl_tool_window_form.h"
#include "window/toolwindows/al_button_tool_window_config_form.h"
#include "window/toolwindows/button_tool_window_config_form.h"
#include "window/toolwindows/comment_viewer_tool_window_config_form.h"
#include "window/toolwindows/event_countdown_tool_window_form.h"
#include "window/toolwindows/hour_countdown_tool_window_form.h"
#include "window/toolwindows/image_tool_window_config_form.h"
#include "window/toolwindows/led_clock_tool_window_config_form.h"
#include "window/toolwindows/on_air_status_tool_window_config_form.h"
#include "window/toolwindows/on_air_switch_tool_window_form.h"
#include "window/toolwindows/player_countdown_tool_window_config_form.h"
#include "window/toolwindows/static_text_tool_window_config_form.h"
#include "window/toolwindows/time_tool_window_form.h"

#include "gui/toolwindows/tool_window_wrapper.h"

namespace kestrova {

namespace {

// T must provide kFormClassName, the key of the entry. Only the function's address is stored, so
// the function is not called at this point.
template <class T> void AddToolWindowKind() {
    TKnownClasses::Add(T::kFormClassName, &GetToolWindowFactoryClass<T>);
}

// Same scheme as for the windows, but with the factory class function for configuration forms; a
// dialog passed to the other template would be entered with the wrong kind of factory.
template <class T> void AddToolWindowDialog() {
    TKnownClasses::Add(T::kFormClassName, &GetConfigFormFactoryClass<T>);
}

} // namespace

void RegisterToolWindowKinds() {
    // A new window kind needs its header included above and a line here.
    AddToolWindowKind<TTimeToolWindowForm>();
    AddToolWindowKind<TLEDClockToolWindowForm>();
    AddToolWindowKind<THourCountdownToolWindowForm>();
    AddToolWindowKind<TEventCountdownToolWindowForm>();
    AddToolWindowKind<TPlayerCountdownToolWindowForm>();
    AddToolWindowKind<TCommentViewerToolWindowForm>();
    AddToolWindowKind<TOnAirStatusToolWindowForm>();
    AddToolWindowKind<TOnAirSwitchToolWindowForm>();
    AddToolWindowKind<TButtonToolWindowForm>();
    AddToolWindowKind<TALButtonToolWindowForm>();
    AddToolWindowKind<TStaticTextToolWindowForm>();
    AddToolWindowKind<TImageToolWindowForm>();
    AddToolWindowKind<TPFLToolWindowForm>();
    // The base time and base text dialogs are entered in their own right, next to dialogs for
    // particular kinds. Not every kind has a dialog named after it: the hour countdown and the
    // on-air switch, for example, have none in this list.
    AddToolWindowDialog<TBaseTimeToolWindowConfigForm>();
    AddToolWindowDialog<TBaseTextToolWindowConfigForm>();
    AddToolWindowDialog<TCommentViewerToolWindowConfigForm>();
    AddToolWindowDialog<TImageToolWindowConfigForm>();
    AddToolWindowDialog<TLEDClockToolWindowConfigForm>();
    AddToolWindowDialog<TOnAirStatusToolWindowConfigForm>();
    AddToolWindowDialog<TPlayerCountdownToolWindowConfigForm>();
    AddToolWindowDialog<TStaticTextToolWindowConfigForm>();
    AddToolWindowDialog<TButtonToolWindowConfigForm>();
    AddToolWindowDialog<TALButtonToolWindowConfigForm>();
}

} // namespace kestrova
