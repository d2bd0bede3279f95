#include "core/color_codec.h"

#include "core/format.h"
#include "core/number_text.h"

#include <charconv>

namespace kestrova {

TColor HTMLToColor(std::string_view text, TColor iDefault) {
    if (!text.starts_with('#')) {
        int32_t value = 0;
        return TryStrToInt(text, value) ? value : iDefault;
    }
    std::string_view digits = text.substr(1);
    if (digits.size() != 6) return iDefault;
    uint32_t rgb = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return iDefault;
    uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return static_cast<TColor>(red | (green << 8) | (blue << 16));
}

// A stored integer with bits above the 24 of red, green and blue (a system colour, "none", a
// negative number) names no RGB value: it is written back as the integer it was read as.
std::string ColorToHTML(TColor color) {
    auto value = static_cast<uint32_t>(color);
    if ((value & 0xFF000000u) != 0) return std::to_string(color);
    return Format("#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace kestrova
