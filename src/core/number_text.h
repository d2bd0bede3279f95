#pragma once
// Number texts of settings and documents, independent of the process locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$"; surrounding blanks are
// allowed. False when the text is no number or does not fit.
bool TryStrToInt(std::string_view text, int32_t& oValue);
bool TryStrToInt64(std::string_view text, int64_t& oValue);

// A decimal number with "." or "," as the decimal separator and an optional exponent.
bool TryStrToFloatAnySeparator(std::string_view text, double& oValue);

// The general form with up to 15 significant digits and "." as the decimal separator.
std::string FloatToStrGeneral(double value);

} // namespace kestrova
