#pragma once
// Texts placed into the printable HTML pages of playlists.

#include <string>
#include <string_view>

namespace kestrova {

// The markup characters and most Latin-1 signs and letters become entities; every other
// character, and every byte that is no valid UTF-8, is copied as it is. "^", "`" and "~" become
// numeric references: their named entities stand for other characters ("&circ;" is U+02C6) or
// are unknown to HTML 4 parsers ("&grave;").
std::string HTMLEncode(std::string_view text);

} // namespace kestrova
