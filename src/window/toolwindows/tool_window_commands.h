#pragma once
// The remote commands the text and button kinds share: a TEXT-like command whose text may be
// written as two double quotes for an empty text, and the four font commands. Remote input is
// bounded here: a size outside 1 to 1000 points (or beyond 32 bits) matches nothing, and a style
// keeps only the four style bits.

#include "core/contracts/configuration.h"

#include <string>

namespace kestrova {

inline constexpr int32_t kToolWindowMinFontSize = 1;
inline constexpr int32_t kToolWindowMaxFontSize = 1000;

// True when command matches pattern (whose group 1 is the text); text is then group 1, or ""
// when group 1 is exactly two double quotes.
bool MatchTextCommand(const std::string& pattern, const std::string& command, std::string& text);
// Applies "FONTNAME", "FONTSIZE", "FONTSTYLE" or "FONTCOLOR" (in that order of trial) to font;
// true when one matched and was taken.
bool ApplyFontCommand(const std::string& command, TFontRecord& font);
// True when pattern "^BACKGROUNDCOLOR\s+(#...)"-like matches; color is then the read colour.
bool MatchColorCommand(const std::string& pattern, const std::string& command, TColor& color);

} // namespace kestrova
