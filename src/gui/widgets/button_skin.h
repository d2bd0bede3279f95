#pragma once
// The look of the skinned buttons in their five states: background, border and font per state,
// read from the configuration or changed by remote skin commands.

#include "core/contracts/configuration.h"

#include <array>
#include <cstdint>
#include <string>

namespace kestrova {

class TPNGImageList;
class TSkinnedButton;

enum TButtonState : uint8_t { bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled };
inline constexpr int kButtonStateCount = 5;

// "Inactive", "InactiveHover", ...: the part of configuration keys and skin commands.
std::string ButtonStateToStr(TButtonState state);
// The translated display name ("Hover", "Active+Hover", ...).
std::string ButtonStateCaption(TButtonState state);

class TALButtonSkin {
public:
    TALButtonSkin();

    TColor GetColor(TButtonState state) const { return m_colors[state]; }
    void SetColor(TButtonState state, TColor value) { m_colors[state] = value; }
    TColor GetBorderColor(TButtonState state) const { return m_borderColors[state]; }
    void SetBorderColor(TButtonState state, TColor value) { m_borderColors[state] = value; }
    TFontRecord& GetFont(TButtonState state) { return m_fonts[state]; }
    const TFontRecord& GetFont(TButtonState state) const { return m_fonts[state]; }

    // Per state: the common key (Prefix + "Color") then the state's own (Prefix + state +
    // "Color"), each over every section in order, so a later section overrides an earlier one
    // and the state key overrides the common one. Likewise "BorderColor" and the fonts.
    void LoadConfig(IConfiguration& config, const std::string& category,
                    const TStringArray& sections, const std::string& prefix);
    // Only the keys of the states; the common keys are never written.
    void SaveConfig(IConfiguration& config, const std::string& category,
                    const std::string& section, const std::string& prefix) const;
    // One skin command such as "ACTIVEFONTSIZE 12": at most one font attribute per state.
    void LoadFromSkinText(const std::string& text, const std::string& prefix);
    void Assign(const TALButtonSkin& source) { *this = source; }
    // Colours, font and glyph list of the button's current state (enabled, active, hovered).
    void ApplyToButton(TSkinnedButton& button, bool active, const TPNGImageList* images,
                       const TPNGImageList* disabledImages) const;
    // The largest font height in pixels of the five states.
    int GetMaxFontHeight() const;

private:
    std::array<TColor, kButtonStateCount> m_colors{};
    std::array<TColor, kButtonStateCount> m_borderColors{};
    std::array<TFontRecord, kButtonStateCount> m_fonts{};
};

} // namespace kestrova
