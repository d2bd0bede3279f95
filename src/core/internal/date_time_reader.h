#pragma once
// Reads a date-time typed in one of the forms people write: the short date form of
// kFormatSettings ("yyyy-mm-dd"), "dd.mm.yyyy" or "mm/dd/yyyy", each optionally followed by a
// blank and a time "h:nn" or "h:nn:ss" with an optional AM or PM.

#include "core/date_time.h"

#include <string_view>

namespace kestrova {

bool TryReadLocaleDateTime(std::string_view text, TDateTime& out);

} // namespace kestrova
