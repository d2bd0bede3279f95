/*
 * Reads a text file as a playlist item: each line is tried against three tag patterns, and a line
 * that matches none is kept for the comment.
 */
#include "core/text_item_file.h"

#include "core/kestrova_reg_expr.h"
#include "core/paths.h"
#include "core/text_compare.h"
#include "core/text_file.h"
#include "core/time_text.h"

namespace kestrova {

namespace {

std::string_view Extension(std::string_view fileName) {
    size_t folderEnd = fileName.find_last_of("/\\");
    size_t dot = fileName.rfind('.');
    // A dot inside a folder name is no extension: "/a.b/song" has its last dot before the last
    // slash.
    if (dot == std::string_view::npos || (folderEnd != std::string_view::npos && dot < folderEnd))
        return {};
    return fileName.substr(dot);
}

} // namespace

bool IsTextItemFile(std::string_view fileName) {
    return SameText(Extension(fileName), ".txt");
}

TTextItemDescription ReadTextItemFile(const std::string& fileName) {
    return ParseTextItemLines(ExtractFileBaseName(fileName), ReadTextFileLines(fileName));
}

TTextItemDescription ParseTextItemLines(const std::string& baseName,
                                        const std::vector<std::string>& lines) {
    TTextItemDescription description;
    description.Title = baseName;
    TKestrovaRegExpr title("^#TITLE\\s+(.*)");
    TKestrovaRegExpr artist("^#ARTIST\\s+(.*)");
    // Text after the tag that is no clock time still uses up the line and gives a duration of 0.
    TKestrovaRegExpr duration("^#DURATION\\s+(.*)");
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        title.SetInputString(line);
        artist.SetInputString(line);
        duration.SetInputString(line);
        // The first matching tag takes the line. A repeated tag overwrites the earlier value, and
        // a bare "#TITLE" with no white space after it matches nothing and joins the comment.
        if (title.Exec())
            description.Title = title.Match(1);
        else if (artist.Exec())
            description.Artists = artist.Match(1);
        else if (duration.Exec())
            description.Duration = ParseDuration(duration.Match(1));
        else
            rest.push_back(line);
    }
    for (const std::string& line : rest)
        description.Comment += line + "\r\n";
    return description;
}

} // namespace kestrova
