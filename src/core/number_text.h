#pragma once
// Numbers and flags as the settings and documents write them. Texts are read and written
// with "." as the decimal separator whatever the process locale; "," is read as well.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

std::string BoolToOnOff(bool value); // "on" / "off"
// Exactly "on" and "off"; any other text (also "On") gives iDefault.
bool OnOffToBool(std::string_view text, bool iDefault);

// Decimal integers with an optional sign; hexadecimal after "$" or "0x".
bool TryStrToInt(std::string_view text, int32_t& out);
bool TryStrToInt64(std::string_view text, int64_t& out);
int32_t SafeStrToInt(std::string_view text, int32_t iDefault);
int64_t SafeStrToInt64(std::string_view text); // 0 when the text is no integer

// A decimal number with "." or "," as separator and an optional leading "+"; raises
// EConvertError for any other text.
double StrToFloatAnySeparator(std::string_view text);
double StrToFloatAnySeparatorDef(std::string_view text, double iDefault);

std::string IntToStrZeroPadded(int64_t value, int minLength);
// Each byte as two upper-case hexadecimal digits, separated by one blank.
std::string StrToHexBytes(std::string_view data);
// Sixteen upper-case hexadecimal digits of a 64-bit value.
std::string Int64ToHex16(int64_t value);

// Percent-encodes every byte except A-Z, a-z, 0-9 and "-", ".", "_", "~", so that the result
// is safe as a query-string value.
std::string URLEncode(std::string_view text);

} // namespace kestrova
