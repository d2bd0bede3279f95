/*
 * Turns display settings into stored text, colour structures and palettes. Colours are read
 * through tables that pair a configuration key with a pointer to a structure field, so one loop
 * serves a whole structure. Progress bar colours start from a default passed in, while list
 * colours start from what the caller's structure already holds. Once read, list colours reach a
 * view only through the palette that ApplyTreeColors changes.
 */
#include "gui/options/option_values.h"

#include "core/enum_names.h"
#include "gui/qt_colors.h"

#include <QPalette>

#include <array>
#include <utility>

namespace kestrova {

// This untranslated name is what WritePlayerDisplayMode stores; the caption goes through the
// translation call and suits display only.
std::string PlayerDisplayModeToStr(TPlayerDisplayMode value) {
    return GetEnumNameWithoutPrefix(value);
}

std::string PlayerDisplayModeCaption(TPlayerDisplayMode value, std::string iResult) {
    auto index = static_cast<size_t>(value);
    // The range check comes before the table access, so a number cast to the enumeration cannot
    // index past the captions. iResult is returned untranslated.
    return index < EnumCount<TPlayerDisplayMode>()
               ? _(TEnumTable<TPlayerDisplayMode>::Captions[index])
               : iResult;
}

TPlayerDisplayMode ReadPlayerDisplayMode(IConfiguration& config, const std::string& category,
                                         const std::string& section, TPlayerDisplayMode iDefault,
                                         const std::string& key) {
    // iDefault goes to StrToEnum rather than to ReadString, so text that names no mode also ends
    // in the default.
    return StrToEnum(config.ReadString(category, section, key, ""), iDefault);
}

void WritePlayerDisplayMode(IConfiguration& config, const std::string& category,
                            const std::string& section, const std::string& key,
                            TPlayerDisplayMode value) {
    config.WriteString(category, section, key, PlayerDisplayModeToStr(value));
}

std::string PlayerFontCategoryToStr(TPlayerFontCategory value) {
    return GetEnumNameWithoutPrefix(value);
}

std::string PlaylistFontCategoryToStr(TPlaylistFontCategory value) {
    return GetEnumNameWithoutPrefix(value);
}

namespace {

using TProgressBarKey = std::pair<const char*, TColor TProgressBarColors::*>;
// The array size must equal the number of rows. A larger size would compile but leave pairs with a
// null key and a null member pointer, which the reading loop would then use.
constexpr std::array<TProgressBarKey, 10> kProgressBarKeys{{
    {"ProgressBarIdleColor", &TProgressBarColors::Idle},
    {"ProgressBarBorderColor", &TProgressBarColors::Border},
    {"ProgressBarIdleBorderColor", &TProgressBarColors::IdleBorder},
    {"ProgressBarElapsedColor", &TProgressBarColors::Elapsed},
    {"ProgressBarRemainColor", &TProgressBarColors::Remain},
    {"ProgressBarOutroColor", &TProgressBarColors::Outro},
    {"ProgressBarRamp1Color", &TProgressBarColors::Ramp1},
    {"ProgressBarRamp2Color", &TProgressBarColors::Ramp2},
    {"ProgressBarRamp3Color", &TProgressBarColors::Ramp3},
    {"ProgressBarElapsedRampColor", &TProgressBarColors::ElapsedRamp},
}};

using TTreeColorKey = std::pair<const char*, TColor TTreeColors::*>;
// A new list colour needs both a field in TTreeColors and a row here; without the row it is never
// read and keeps the caller's value.
constexpr std::array<TTreeColorKey, 15> kTreeColorKeys{{
    {"BorderColor", &TTreeColors::BorderColor},
    {"DisabledColor", &TTreeColors::DisabledColor},
    {"DropMarkColor", &TTreeColors::DropMarkColor},
    {"DropTargetBorderColor", &TTreeColors::DropTargetBorderColor},
    {"DropTargetColor", &TTreeColors::DropTargetColor},
    {"FocusedSelectionBorderColor", &TTreeColors::FocusedSelectionBorderColor},
    {"FocusedSelectionColor", &TTreeColors::FocusedSelectionColor},
    {"GridLineColor", &TTreeColors::GridLineColor},
    {"HeaderHotColor", &TTreeColors::HeaderHotColor},
    {"HotColor", &TTreeColors::HotColor},
    {"SelectionRectangleBlendColor", &TTreeColors::SelectionRectangleBlendColor},
    {"SelectionRectangleBorderColor", &TTreeColors::SelectionRectangleBorderColor},
    {"TreeLineColor", &TTreeColors::TreeLineColor},
    {"UnfocusedSelectionBorderColor", &TTreeColors::UnfocusedSelectionBorderColor},
    {"UnfocusedSelectionColor", &TTreeColors::UnfocusedSelectionColor},
}};

// The position is the command number, so the order is fixed: 0 is "FOCUS", 7 is "SELECT" and 9 is
// "TOGGLE SELECT".
constexpr std::array<const char*, 10> kNavigationCommands{
    "FOCUS",       "PREVIOUS",     "NEXT",   "CURSOR UP", "CURSOR DOWN",
    "CURSOR LEFT", "CURSOR RIGHT", "SELECT", "DESELECT",  "TOGGLE SELECT"};

} // namespace

void ReadProgressBarColors(IConfiguration& config, const std::string& category,
                           const std::string& section, const TProgressBarColors& iDefault,
                           TProgressBarColors& colors) {
    // Copying first lets each field serve as the default for its own key. iDefault is not used
    // after this, so it may be the same object as colors.
    colors = iDefault;
    for (const auto& [key, field] : kProgressBarKeys)
        colors.*field = config.ReadColor(category, section, key, colors.*field);
}

void ReadProgressBarColorsEx(IConfiguration& config, const std::string& category,
                             const TStringArray& sections, const TProgressBarColors& iDefault,
                             TProgressBarColors& colors) {
    // current is both default and target of each pass, which carries earlier results forward. If
    // the first section sets only Idle and the second only Border, the result has both, and the
    // other fields come from iDefault. With no sections, colors becomes iDefault.
    TProgressBarColors current = iDefault;
    for (const std::string& section : sections)
        ReadProgressBarColors(config, category, section, current, current);
    colors = current;
}

void ReadTreeColors(IConfiguration& config, const std::string& category,
                    const TStringArray& sections, TTreeColors& colors) {
    // The caller must fill colors before the call, since each present value is the fallback for
    // its key.
    for (const auto& [key, field] : kTreeColorKeys)
        colors.*field = config.ReadColorEx(category, sections, key, colors.*field);
}

TProgressBarColors DefaultProgressBarColors(const QPalette& palette) {
    TProgressBarColors colors;
    // Only this colour follows the palette, so the defaults must be built again after a palette
    // change.
    colors.Idle = QColorToColor(palette.color(QPalette::Button));
    colors.Border = 0;
    colors.IdleBorder = 0x808080;
    colors.Elapsed = 0x808080;
    colors.Outro = 0x00FF00;
    colors.Remain = 0x008000;
    // The low byte is red: 0x0000FF is pure red, 0x0066FF adds some green for orange, and 0x00FFFF
    // is yellow.
    colors.Ramp1 = 0x0000FF;
    colors.Ramp2 = 0x0066FF;
    colors.Ramp3 = 0x00FFFF;
    colors.ElapsedRamp = 0x808080;
    return colors;
}

void ApplyTreeColors(const TTreeColors& colors, QPalette& palette) {
    // Naming the colour group keeps the focused and unfocused selection apart; the overload
    // without a group would set both to one colour.
    palette.setColor(QPalette::Active, QPalette::Highlight,
                     ColorToQColor(colors.FocusedSelectionColor));
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     ColorToQColor(colors.UnfocusedSelectionColor));
    palette.setColor(QPalette::Disabled, QPalette::Text, ColorToQColor(colors.DisabledColor));
    // Qt draws text on Base backgrounds with Text and general foreground text with WindowText, so
    // both roles get the disabled colour.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, ColorToQColor(colors.DisabledColor));
}

std::string TreeNavigationCommandToStr(uint8_t command, std::string iResult) {
    // The unsigned command needs only an upper check: 3 gives "CURSOR UP", 10 gives iResult.
    return command < kNavigationCommands.size() ? kNavigationCommands[command] : iResult;
}

void FillTimeFormatList(IStrings& strings) {
    // Clearing first keeps a repeated call from adding the formats twice.
    strings.Clear();
    for (const char* format :
         {"hh:n!n:ss", "hh:n!n:ss.u", "hh:n!n:ss.zzz", "hh:nn:ss", "nn:s!s", "nn:s!s.u"})
        strings.Add(format);
}

} // namespace kestrova
