#pragma once
// ".TXT" item files: a text file that describes a text-only playlist item. Lines "#TITLE x",
// "#ARTIST x" and "#DURATION x" set those fields; every other line belongs to the comment.

#include "core/date_time.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct TTextItemDescription {
    std::string Title;   // the file's base name unless a "#TITLE" line gives one
    std::string Artists; // one artist per line
    TTimeValue Duration = 0;
    std::string Comment; // the remaining lines, each ended by CR LF
};

// True for a file name whose extension is ".txt" in any case.
bool IsTextItemFile(std::string_view fileName);

// The file is read as every text file (UTF-8 or CP1252, any line ends); raises EInOutError when
// it cannot be read, EConvertError for a duration that does not fit.
TTextItemDescription ReadTextItemFile(const std::string& fileName);
TTextItemDescription ParseTextItemLines(const std::string& baseName,
                                        const std::vector<std::string>& lines);

} // namespace kestrova
