/*
 * Matches remote commands against regular expressions and turns their arguments into a text, a
 * colour or a font change. Each function answers false when it takes nothing, and the caller's
 * value is then unchanged, which lets callers try one command after another.
 */
#include "window/toolwindows/tool_window_commands.h"

#include "core/color_codec.h"
#include "core/kestrova_reg_expr.h"

#include <charconv>

namespace kestrova {

namespace {

// The same four style bits that the font dialog code combines.
constexpr int32_t kToolWindowStyleBits = 1 | 2 | 4 | 8;

// The decimal digits as a 32-bit integer; false beyond that range.
bool ToolWindowDigitsToInt(const std::string& digits, int32_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Both checks are needed: 3000000000 overflows and sets error, while stopping before the last
    // character shows up in end.
    return error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

bool MatchTextCommand(const std::string& pattern, const std::string& command, std::string& text) {
    TKestrovaRegExpr expr;
    if (!expr.ExecPatternOn(pattern, command))
        return false;
    text = expr.Match(1);
    if (text == "\"\"")
        text.clear();
    return true;
}

bool MatchColorCommand(const std::string& pattern, const std::string& command, TColor& color) {
    TKestrovaRegExpr expr;
    if (!expr.ExecPatternOn(pattern, command))
        return false;
    // The present colour is passed along as the conversion's second argument.
    color = HTMLToColor(expr.Match(1), color);
    return true;
}

bool ApplyFontCommand(const std::string& command, TFontRecord& font) {
    TKestrovaRegExpr expr;
    if (expr.ExecPatternOn("^FONTNAME\\s+(.*)", command)) {
        font.Name = expr.Match(1);
        return true;
    }
    if (expr.ExecPatternOn("^FONTSIZE\\s+(\\d+)", command)) {
        int32_t size = 0;
        // The size is checked before it is stored, so 0 or 1001 leaves the font as it was.
        if (!ToolWindowDigitsToInt(expr.Match(1), size) || size < kToolWindowMinFontSize ||
            size > kToolWindowMaxFontSize)
            return false;
        font.Size = size;
        return true;
    }
    if (expr.ExecPatternOn("^FONTSTYLE\\s+(\\d+)", command)) {
        int32_t style = 0;
        if (!ToolWindowDigitsToInt(expr.Match(1), style))
            return false;
        // Unknown bits are dropped rather than refused: 21 (16 + 4 + 1) becomes 5.
        font.Style = style & kToolWindowStyleBits;
        return true;
    }
    return MatchColorCommand("^FONTCOLOR\\s+(#[0-9a-fA-F]{6})", command, font.Color);
}

} // namespace kestrova
