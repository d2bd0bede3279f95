#pragma once
// Numbers and flags as the settings and documents write them, independent of the process
// locale: texts are read with "." or "," as the decimal separator and written with ".".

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
// The shortest text with "." that reads back as the same single value: -6 gives "-6".
std::string SingleToStr(float value);

std::string BoolToOnOff(bool value); // "on" / "off"
// Exactly "on" and "off"; any other text (also "On") gives iDefault.
bool OnOffToBool(std::string_view text, bool iDefault);

int32_t SafeStrToInt(std::string_view text, int32_t iDefault);
// TryStrToInt that raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);
int64_t SafeStrToInt64(std::string_view text); // 0 when the text is no integer

// TryStrToFloatAnySeparator that raises EConvertError for a text that is no number.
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
