#pragma once
// The small texts of an item's stored forms: its colour and its fixed time of day.

#include "core/contracts/configuration.h"
#include "core/date_time.h"
#include "core/enum_names.h"
#include "core/string_list_ex.h"

#include <string>
#include <string_view>

namespace kestrova {

// The value whose stored name is text; false when none has it.
template <class E> bool TryStrToEnum(std::string_view text, E& oValue) {
    const auto none = static_cast<E>(EnumCount<E>());
    E value = StrToEnum(text, none);
    if (value == none)
        return false;
    oValue = value;
    return true;
}

// The non-empty lines joined with "/": how artist lists are shown.
std::string JoinArtists(const TStringListEx& artists);

// Exactly "#" and six hexadecimal digits, red first; false for any other text.
bool TryReadItemColor(std::string_view text, TColor& oColor);

// The time of day as "hh:nn:ss".
std::string FixTimeToStr(TDateTime value);
// "h:nn" or "h:nn:ss" (hours 0-23, minutes and seconds 0-59); 0 for any other text.
TDateTime StrToFixTime(std::string_view text);

} // namespace kestrova
