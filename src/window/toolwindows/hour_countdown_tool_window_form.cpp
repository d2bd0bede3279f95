/*
 * Gives a time window its starting formats, minutes and seconds after a minus sign; LoadConfig may
 * replace both.
 */
#include "window/toolwindows/hour_countdown_tool_window_form.h"

namespace kestrova {

THourCountdownToolWindowForm::THourCountdownToolWindowForm(QWidget* owner,
                                                           const TInstanceRef& instance)
    : TBaseTimeToolWindowForm(owner, instance) {
    TimeFormat = "nn:ss";
    TextFormat = "- %s";
}

} // namespace kestrova
