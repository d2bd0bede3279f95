#pragma once
// Colours in settings and documents: "#RRGGBB", red first; the colour value holds red in its
// low byte ($00BBGGRR).

#include "core/contracts/configuration.h"

#include <string>
#include <string_view>

namespace kestrova {

// "#" and six hexadecimal digits, or an integer text; iDefault for anything else.
TColor HTMLToColor(std::string_view text, TColor iDefault);
// "#RRGGBB" for an RGB value; the integer text for any other value, which HTMLToColor reads back.
std::string ColorToHTML(TColor color);

} // namespace kestrova
