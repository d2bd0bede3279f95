#pragma once
// The look of a player panel as its skin sections give it: the colour of each player state, the
// 80 fonts (five parts in each of the 16 states), the buttons' skins, the progress bar colours,
// the frame colour and the sizes of the panel's parts.

#include "core/contracts/configuration.h"
#include "gui/options/option_enums.h"
#include "gui/options/option_values.h"
#include "gui/widgets/button_skin.h"
#include "window/player_state_rules.h"

#include <array>
#include <string>

namespace kestrova {

// Pixels of a font's height at the screen's resolution; 0 for a font of size below 1.
int PlayerFontPixels(const TFontRecord& font);

struct TPlayerPanelSkin {
    TPlayerStateColors stateColors{};
    std::array<std::array<TFontRecord, EnumCount<TPlayerFontCategory>()>,
               EnumCount<TPlayerState>()>
        fonts;
    std::array<TALButtonSkin, EnumCount<TPlayerButton>()> buttonSkins;
    TProgressBarColors progressBarColors;
    TColor borderColor = 0;
    std::string rampPrefix = "R ";
    int buttonSize = 32; // the button row's height; buttons are square
    int progressBarHeight = 12;
    int progressBarMargin = 4;
    int waveformHeight = 48;
    int waveformMargin = 4;
    int volumeSliderWidth = 30;
    int volumeSliderThumbWidth = 15;
    std::string xmlLayout; // relative to the configuration folder

    // The font of a part in every state.
    void SetFontDefaults(TPlayerFontCategory category, const TFontRecord& font);
    // Every key over the sections in order, a later section winning; what no section has keeps
    // its current value. A state's own font ("PlayingTime") overrides the part's ("Time").
    void Load(IConfiguration& config, const TStringArray& sections);
    // The largest font of the status line (name, state and time) over all states, in pixels.
    int MaxStatusFontPixels() const;
};

} // namespace kestrova
