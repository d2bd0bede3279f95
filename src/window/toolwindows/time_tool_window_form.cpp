/*
 * A time window that starts with the global long time format and shows its current format in its
 * caption.
 */
#include "window/toolwindows/time_tool_window_form.h"

#include "core/format_settings.h"

namespace kestrova {

TTimeToolWindowForm::TTimeToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseTimeToolWindowForm(owner, instance) {
    TimeFormat = std::string(kFormatSettings.LongTimeFormat);
}

std::string TTimeToolWindowForm::GetCaption() {
    return Format("%s (%s)", GetClassDescription(), TimeFormat);
}

} // namespace kestrova
