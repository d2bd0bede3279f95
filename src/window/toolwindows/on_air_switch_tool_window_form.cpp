/*
 * Gives each face a click handler that sets the opposite on-air state and refreshes the window at
 * once.
 */
#include "window/toolwindows/on_air_switch_tool_window_form.h"

namespace kestrova {

void TOnAirSwitchToolWindowForm::FormCreate() {
    TOnAirStatusToolWindowForm::FormCreate();
    Face().OnClick = [this] {
        Instance()->SetOnAir(false);
        UpdateOnAirState();
    };
    OffAirFace().OnClick = [this] {
        Instance()->SetOnAir(true);
        UpdateOnAirState();
    };
}

} // namespace kestrova
