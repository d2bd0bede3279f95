/*
 * Reads the look of a player panel from its skin sections and turns font sizes into pixels. Load
 * hands the values already in the struct to the configuration as defaults, so anything set by
 * SetFontDefaults has to be there before it runs. MaxStatusFontPixels measures the fonts as they
 * stand at the call, so it belongs after Load.
 */
#include "window/player_panel_skin.h"

#include "core/enum_names.h"
#include "gui/options/option_sets.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

constexpr const char* kPlayerSkinCategory = "skin";

} // namespace

int PlayerFontPixels(const TFontRecord& font) {
    // Such a font counts as 0 pixels and so cannot raise the maximum in MaxStatusFontPixels.
    if (font.Size < 1)
        return 0;
    // Used when there is no primary screen. A point is 1/72 inch, so size 12 at 96 dots per inch
    // gives 12 * 96 / 72 = 16 pixels.
    int dpi = 96;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dpi = static_cast<int>(screen->logicalDotsPerInchY());
    return static_cast<int>(std::lround(font.Size * dpi / 72.0));
}

void TPlayerPanelSkin::SetFontDefaults(TPlayerFontCategory category, const TFontRecord& font) {
    for (auto& stateFonts : fonts)
        stateFonts[category] = font;
}

void TPlayerPanelSkin::Load(IConfiguration& config, const TStringArray& sections) {
    const std::string category = kPlayerSkinCategory;
    for (size_t state = 0; state < EnumCount<TPlayerState>(); ++state)
        stateColors[state] = config.ReadColorEx(
            category, sections, PlayerStateToStr(static_cast<TPlayerState>(state)) + "Color",
            stateColors[state]);
    for (size_t button = 0; button < EnumCount<TPlayerButton>(); ++button) {
        // The prefix shared by the buttons is read first and the button's own second, so the
        // specific keys have the last word.
        buttonSkins[button].LoadConfig(config, category, sections, "Button");
        buttonSkins[button].LoadConfig(
            config, category, sections,
            PlayerButtonToStr(static_cast<TPlayerButton>(button)) + "Button");
    }
    ReadProgressBarColorsEx(config, category, sections, progressBarColors, progressBarColors);
    borderColor = config.ReadColorEx(category, sections, "BorderColor", borderColor);
    rampPrefix = config.ReadStringEx(category, sections, "RampPrefix", rampPrefix);
    for (size_t state = 0; state < EnumCount<TPlayerState>(); ++state)
        for (size_t part = 0; part < EnumCount<TPlayerFontCategory>(); ++part) {
            const std::string name = PlayerFontCategoryToStr(static_cast<TPlayerFontCategory>(part));
            // One reference goes through both reads: the part's font becomes the default for the
            // state's own font.
            TFontRecord& font = fonts[state][part];
            config.ReadFontEx(category, sections, name, font);
            config.ReadFontEx(category, sections,
                              PlayerStateToStr(static_cast<TPlayerState>(state)) + name, font);
        }
    buttonSize = config.ReadIntegerEx(category, sections, "ButtonSize", buttonSize);
    progressBarHeight =
        config.ReadIntegerEx(category, sections, "ProgressBarHeight", progressBarHeight);
    progressBarMargin =
        config.ReadIntegerEx(category, sections, "ProgressBarMargin", progressBarMargin);
    waveformHeight = config.ReadIntegerEx(category, sections, "WaveformHeight", waveformHeight);
    waveformMargin = config.ReadIntegerEx(category, sections, "WaveformMargin", waveformMargin);
    volumeSliderWidth =
        config.ReadIntegerEx(category, sections, "VolumeSliderWidth", volumeSliderWidth);
    // The default follows the slider width read just before, so the order matters: 30 gives a
    // thumb of 15, 40 gives 25.
    volumeSliderThumbWidth = config.ReadIntegerEx(category, sections, "VolumeSliderThumbWidth",
                                                  volumeSliderWidth - 15);
    xmlLayout = config.ReadStringEx(category, sections, "XMLLayout", xmlLayout);
}

int TPlayerPanelSkin::MaxStatusFontPixels() const {
    int height = 0;
    for (const auto& stateFonts : fonts)
        for (TPlayerFontCategory part : {pfcName, pfcState, pfcTime})
            height = std::max(height, PlayerFontPixels(stateFonts[part]));
    return height;
}

} // namespace kestrova
