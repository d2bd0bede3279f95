/*
 * Keeps a background, border and font for each button state and puts the matching set on a button.
 * The constructor sets defaults, LoadConfig layers configured values over them, and
 * LoadFromSkinText changes single font attributes from a text command. ApplyToButton derives the
 * state from the button and hands over that state's entries. The arrays and name tables are all
 * indexed by TButtonState, so a new state has to be added to each at the same position.
 */
#include "gui/widgets/button_skin.h"

#include "core/color_codec.h"
#include "core/enum_table.h"
#include "core/kestrova_reg_expr.h"
#include "core/translate.h"
#include "gui/qt_colors.h"
#include "gui/widgets/skinned_button.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrova {

namespace {

constexpr TColor kHighlightBackground = 0xF0CAA6; // "#A6CAF0"
constexpr TColor kGreyBorder = 0x808080;
constexpr TColor kBlack = 0;
constexpr TColor kGrey = 0x808080;

// These names are parts of configuration keys and skin commands, so changing one orphans saved
// settings. Display text belongs in the captions below.
constexpr const char* kStateNames[kButtonStateCount] = {"Inactive", "InactiveHover", "Active",
                                                        "ActiveHover", "Disabled"};
// N_ only marks the texts for translation; the lookup happens in ButtonStateCaption, in the
// language current at that time.
constexpr const char* kStateCaptions[kButtonStateCount] = {
    N_("Inactive"), N_("Hover"), N_("Active"), N_("Active+Hover"), N_("Disabled")};

// A size or style of a skin command; commands come from remotes, so a number too large for an
// integer leaves the font as it is instead of raising.
bool ToInteger(const std::string& text, int& value) {
    // On overflow from_chars leaves value untouched, which the font size command relies on, as it
    // ignores the result. The end check rejects trailing characters.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::string ButtonStateToStr(TButtonState state) {
    return state < kButtonStateCount ? kStateNames[state] : "";
}

std::string ButtonStateCaption(TButtonState state) {
    return state < kButtonStateCount ? _(kStateCaptions[state]) : "???";
}

TALButtonSkin::TALButtonSkin() {
    // Taken once, so a later palette change does not reach an existing skin.
    const TColor buttonFace = QColorToColor(QApplication::palette().color(QPalette::Button));
    m_colors = {buttonFace, kHighlightBackground, kHighlightBackground, kHighlightBackground,
                buttonFace};
    // By default Active and Active+Hover differ only in this border, black while hovered.
    m_borderColors = {kGreyBorder, kBlack, kGreyBorder, kBlack, kGreyBorder};
    for (TFontRecord& font : m_fonts)
        font = TFontRecord{"Tahoma", 14, 0, kBlack};
    m_fonts[bsDisabled].Color = kGrey;
}

void TALButtonSkin::LoadConfig(IConfiguration& config, const std::string& category,
                               const TStringArray& sections, const std::string& prefix) {
    for (int i = 0; i < kButtonStateCount; ++i) {
        const std::string state = kStateNames[i];
        TColor& color = m_colors[static_cast<size_t>(i)];
        // Each read falls back on the value before it. With the prefix "Btn", Active takes
        // "BtnColor" first and then "BtnActiveColor"; swapping the two would let the common key
        // win.
        color = config.ReadColorEx(category, sections, prefix + "Color", color);
        color = config.ReadColorEx(category, sections, prefix + state + "Color", color);
        TColor& border = m_borderColors[static_cast<size_t>(i)];
        border = config.ReadColorEx(category, sections, prefix + "BorderColor", border);
        border = config.ReadColorEx(category, sections, prefix + state + "BorderColor", border);
        TFontRecord& font = m_fonts[static_cast<size_t>(i)];
        config.ReadFontEx(category, sections, prefix, font);
        config.ReadFontEx(category, sections, prefix + state, font);
    }
}

void TALButtonSkin::SaveConfig(IConfiguration& config, const std::string& category,
                               const std::string& section, const std::string& prefix) const {
    for (int i = 0; i < kButtonStateCount; ++i) {
        const std::string state = kStateNames[i];
        // Writes the values in effect, so one that came from a common key is now stored under
        // every state's key and overrides that common key on the next load.
        config.WriteColor(category, section, prefix + state + "Color",
                          m_colors[static_cast<size_t>(i)]);
        config.WriteColor(category, section, prefix + state + "BorderColor",
                          m_borderColors[static_cast<size_t>(i)]);
        config.WriteFont(category, section, prefix + state, m_fonts[static_cast<size_t>(i)]);
    }
}

void TALButtonSkin::LoadFromSkinText(const std::string& text, const std::string& prefix) {
    TKestrovaRegExpr expression;
    int number = 0;
    for (int i = 0; i < kButtonStateCount; ++i) {
        // The anchor and the FONT right after the state name keep the states apart:
        // "ACTIVEHOVERFONTSIZE 12" matches neither ACTIVE nor INACTIVEHOVER.
        const std::string start = "^" + prefix + Upper(kStateNames[i]);
        TFontRecord& font = m_fonts[static_cast<size_t>(i)];
        if (expression.ExecPatternOn(start + "FONTNAME\\s+(.*)", text))
            font.Name = expression.Match(1);
        else if (expression.ExecPatternOn(start + "FONTSIZE\\s+(\\d+)", text))
            ToInteger(expression.Match(1), font.Size);
        else if (expression.ExecPatternOn(start + "FONTSTYLE\\s+(\\d+)", text) &&
                 ToInteger(expression.Match(1), number))
            font.Style = number & 0x0F;
        else if (expression.ExecPatternOn(start + "FONTCOLOR\\s+(#[0-9a-fA-F]{6})", text))
            font.Color = HTMLToColor(expression.Match(1), font.Color);
    }
}

void TALButtonSkin::ApplyToButton(TSkinnedButton& button, bool active,
                                  const TPNGImageList* images,
                                  const TPNGImageList* disabledImages) const {
    // A disabled button ignores hovering, and one that is also active keeps the Active look and
    // the normal images. A null image list leaves the button's present images in place.
    TButtonState state;
    const bool hover = button.IsMouseOver();
    if (button.isEnabled())
        state = active ? (hover ? bsActiveHover : bsActive) : (hover ? bsInactiveHover : bsInactive);
    else
        state = active ? bsActive : bsDisabled;
    if (active || button.isEnabled()) {
        if (images)
            button.SetImages(images);
    } else if (disabledImages) {
        button.SetImages(disabledImages);
    }
    button.SetActive(active);
    button.SetColors(m_colors[state], m_borderColors[state]);
    button.SetSkinFont(m_fonts[state]);
}

int TALButtonSkin::GetMaxFontHeight() const {
    // Used when there is no primary screen to ask.
    int dpi = 96;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dpi = static_cast<int>(screen->logicalDotsPerInchY());
    int height = 0;
    // Points to pixels at 72 points per inch, where + 36 rounds to the nearest: size 14 at 96 dpi
    // is 1380 / 72, so 19. A negative size counts by its magnitude.
    for (const TFontRecord& font : m_fonts)
        height = std::max(height, (std::abs(font.Size) * dpi + 36) / 72);
    return height;
}

} // namespace kestrova
