/*
 * Replaces the "%" codes of a template by values. ExpandVariables finds one variable at a time in
 * the text still to be done and hands its code and parameter to ExpandVariable, which bundles the
 * arguments as TSources, lets RawValue look up the code and then escapes the value. RawValue asks
 * three tables in turn: codes that need no item, codes that need one, and codes that need a file
 * item. The tables are built on first use and shared by the threads, while the regular expression
 * exists once per thread.
 */
#include "core/variable_expansion.h"

#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/kestrova_reg_expr.h"
#include "core/number_text.h"
#include "core/paths.h"
#include "core/utf8.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace kestrova {

namespace {

// "(.*?)" the text before, "%(\S)" the code, "(\{(.*?)\})?" the optional parameter, "(.*)" the
// rest; "." matches line breaks (the regular expression class always works that way).
constexpr const char* kVariablePattern = R"((.*?)(%(\S)(\{(.*?)\})?)(.*))";

// Apart from number and dateTime the members are references to the arguments of ExpandVariable, so
// an object of this type must not be kept beyond that call.
struct TSources {
    const TRef<IInterface>& item;
    const TInstanceRef& instance;
    const std::string& parameter;
    double number;
    TDateTime dateTime;
    const std::string& text;
    const TFormatSettings& settings;
};

// std::to_chars writes "." in every locale, so the separator is put in afterwards: 1.5 with ","
// becomes "1,5".
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

// The shortest text that reads back as the same number.
std::string NumberText(double value, const TFormatSettings& settings) {
    char buffer[64];
    // Without a format argument to_chars picks the shorter of fixed and scientific notation, so
    // 1e30 becomes "1e+30".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return {};
    return WithSeparator(std::string(buffer, end), settings.DecimalSeparator);
}

// A time in 100-ns units; a number too large for 64 bits (or no number) has no such text.
std::string HundredNanoseconds(double seconds) {
    // trunc drops what is smaller than one unit, toward zero: 1.5 seconds give 15000000, and
    // 0.00000019 seconds give 1.
    double units = std::trunc(seconds * 10000000.0);
    // The limit lies just below 2^63 (about 9.22e18), because casting a double outside the int64_t
    // range is undefined. NaN needs the isfinite test, as every comparison with it is false.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18)
        return {};
    return std::to_string(static_cast<int64_t>(units));
}

// Both kinds of slash count on every platform: "C:\a\b.mp3" gives "b.mp3". A name that ends in a
// slash gives the empty text.
std::string FileNameWithoutFolder(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string AbsoluteFileName(std::string fileName) {
    // On POSIX systems std::filesystem takes a backslash for an ordinary character, so the
    // separators are unified before the path is made absolute.
    for (char& c : fileName)
        if (c == '\\')
            c = '/';
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
    // lexically_normal works on the text alone and follows no links: "/a/b/../c.mp3" becomes
    // "/a/c.mp3". On an error the name comes back with its slashes converted but otherwise as
    // given.
    return error ? fileName : absolute.lexically_normal().string();
}

std::string FirstCharacter(const std::string& text) {
    size_t pos = 0;
    char32_t codePoint = 0;
    if (text.empty())
        return {};
    // After a successful decode pos is the length of the first character in bytes, so a multi-byte
    // character is kept whole. Text that does not decode gives its first byte.
    if (!DecodeUtf8(text, pos, codePoint))
        return text.substr(0, 1);
    return text.substr(0, pos);
}

std::string CueText(IPlaylistItem& item, const TSources& s) {
    if (!item.IsCueable())
        return {};
    // The parameter is matched against the name of each position type, with case counting. The
    // loop relies on enum values that run from 0 without gaps; an unknown name ends in the empty
    // text.
    for (size_t i = 0; i < EnumCount<TCuePositionType>(); ++i) {
        auto type = static_cast<TCuePositionType>(i);
        if (CuePositionTypeToStr(type) == s.parameter)
            return NumberText(item.GetCuePosition(type), s.settings);
    }
    return {};
}

using TDateCode = std::function<std::string(const TSources&)>;
using TItemCode = std::function<std::string(IPlaylistItem&, const TSources&)>;
using TFileCode = std::function<std::string(IFilePlaylistItem&, const TSources&)>;

// The precision pads with zeros: 7 gives "07". The two-digit year 2005 % 100 = 5 thus becomes
// "05".
std::string Padded2(int value) {
    return Format("%.2d", value);
}

// Codes whose source is not an item.
const std::map<char, TDateCode>& PlainCodes() {
    static const std::map<char, TDateCode> codes{
        {'Y', [](const TSources& s) { return Format("%.4d", DecodeDateTime(s.dateTime).Year); }},
        {'y', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Year % 100); }},
        {'M', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Month); }},
        {'D', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Day); }},
        {'h', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Hour); }},
        {'m', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Minute); }},
        {'s', [](const TSources& s) { return Padded2(DecodeDateTime(s.dateTime).Second); }},
        {'w', [](const TSources& s) { return std::to_string(ISOWeek(s.dateTime)); }},
        {'W', [](const TSources& s) { return std::to_string(ISOWeekYear(s.dateTime)); }},
        {'T',
         [](const TSources& s) {
             // "%T" and "%T{}" both arrive with an empty parameter and use the format "c".
             return FormatDateTimeEx(s.parameter.empty() ? "c" : s.parameter, s.dateTime,
                                     TFractionLetters::Keep);
         }},
        {'t', [](const TSources&) { return std::string("\t"); }},
        {'g', [](const TSources& s) { return s.text; }},
        {'R',
         [](const TSources& s) {
             return s.instance ? s.instance->GetRuntimeData(s.parameter) : std::string();
         }},
    };
    return codes;
}

// Codes that need an item.
const std::map<char, TItemCode>& ItemCodes() {
    // RawValue has checked the item before it calls an entry, so the entries take a reference and
    // test nothing. "d" and "e" use only the number, yet as members of this table they give the
    // empty text when there is no item.
    static const std::map<char, TItemCode> codes{
        {'a', [](IPlaylistItem& i, const TSources&) { return i.GetArtistsString(); }},
        {'b', [](IPlaylistItem& i, const TSources&) { return i.GetTitle(); }},
        {'d', [](IPlaylistItem&, const TSources& s) { return HundredNanoseconds(s.number); }},
        {'e', [](IPlaylistItem&, const TSources& s) { return NumberText(s.number, s.settings); }},
        {'c', CueText},
        {'E', [](IPlaylistItem& i, const TSources&) { return i.GetEndType(); }},
        {'I',
         [](IPlaylistItem& i, const TSources&) { return PlaylistItemTypeToStr(i.GetItemType()); }},
        {'J', [](IPlaylistItem& i,
                 const TSources&) { return PlaylistItemTypeCaption(i.GetItemType()); }},
        {'u', [](IPlaylistItem& i,
                 const TSources& s) { return i.GetAttributes()->GetValue(s.parameter); }},
        {'C', [](IPlaylistItem& i, const TSources&) { return i.GetComment(); }},
        {'U', [](IPlaylistItem& i, const TSources&) { return i.GetDatabaseID(); }},
        {'V', [](IPlaylistItem& i, const TSources&) { return i.GetExternalID(); }},
        {'k', [](IPlaylistItem& i, const TSources&) { return i.GetIconFilename(); }},
        {'K',
         [](IPlaylistItem& i, const TSources&) {
             TRef<IInlineData> icon = i.GetIconData();
             return icon ? icon->GetBase64String() : std::string();
         }},
    };
    return codes;
}

// Codes that need a file item.
const std::map<char, TFileCode>& FileCodes() {
    static const std::map<char, TFileCode> codes{
        // A file that cannot be read has no tags: the text is made all the same.
        {'i',
         [](IFilePlaylistItem& f, const TSources& s) {
             try {
                 // Only EInOutError becomes the empty text. Any other exception leaves
                 // ExpandVariables, and the text built so far is lost.
                 return f.GetFileTagData(s.parameter);
             } catch (const EInOutError&) {
                 return std::string();
             }
         }},
        {'1',
         [](IFilePlaylistItem& f, const TSources&) { return AbsoluteFileName(f.GetFilename()); }},
        {'2', [](IFilePlaylistItem& f,
                 const TSources&) { return FileNameWithoutFolder(f.GetFilename()); }},
        {'3', [](IFilePlaylistItem& f,
                 const TSources&) { return ExtractFileBaseName(f.GetFilename()); }},
        {'4',
         [](IFilePlaylistItem& f, const TSources&) {
             return FirstCharacter(FileNameWithoutFolder(f.GetFilename()));
         }},
    };
    return codes;
}

std::string RawValue(const std::string& code, const TSources& s) {
    // The expression takes one character as the code, but a non-ASCII character is several bytes
    // in UTF-8. No table has such a key, so it counts as an unknown code.
    if (code.size() != 1)
        return {};
    char c = code[0];
    // This lookup comes before the item test so that dates, the free text and runtime data work
    // without an item.
    if (auto plain = PlainCodes().find(c); plain != PlainCodes().end())
        return plain->second(s);
    TRef<IPlaylistItem> item = Supports<IPlaylistItem>(s.item);
    if (!item)
        return {};
    if (auto itemCode = ItemCodes().find(c); itemCode != ItemCodes().end())
        return itemCode->second(*item, s);
    if (auto fileCode = FileCodes().find(c); fileCode != FileCodes().end()) {
        TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(s.item);
        return file ? fileCode->second(*file, s) : std::string();
    }
    return {};
}

// A value inside a file name stays one name: no folder separators, no "." or "..".
std::string EscapeForPath(const std::string& value) {
    // An empty value also gives npos here, hence the separate test for it below. Three or more
    // dots are an ordinary name and stay.
    const bool onlyDots = value.find_first_not_of('.') == std::string::npos;
    if (!value.empty() && value.size() <= 2 && onlyDots)
        return "_";
    std::string escaped = value;
    // A NUL is replaced as well, since system calls would end the file name there. "AC/DC" becomes
    // "AC_DC".
    for (char& c : escaped)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    return escaped;
}

std::string Escaped(const std::string& value, TVariableEscaping escaping) {
    switch (escaping) {
    case vePath:
        return EscapeForPath(value);
    case veURL:
        return URLEncode(value);
    case veNone:
        break;
    }
    return value;
}

} // namespace

std::string ExpandVariable(const TRef<IInterface>& iItem, const TInstanceRef& iInstance,
                           const std::string& iCode, const std::string& iParameter, double iNumber,
                           TDateTime iDateTime, const std::string& iText,
                           const TExpandOptions& iOptions) {
    // Settings is dereferenced here for every code, so it must not be null even when the code
    // formats no number.
    const TSources sources{iItem,     iInstance, iParameter,        iNumber,
                           iDateTime, iText,     *iOptions.Settings};
    return Escaped(RawValue(iCode, sources), iOptions.Escaping);
}

std::string ExpandVariables(const std::string& iTemplate, const TInstanceRef& iInstance,
                            const TRef<IInterface>& iItem, double iNumber, TDateTime iDateTime,
                            const std::string& iText, const TExpandOptions& iOptions) {
    // The object carries its input and the last match from call to call, so threads cannot share
    // one; keeping it per thread saves compiling the pattern for each text.
    thread_local TKestrovaRegExpr variable(kVariablePattern);
    std::string result;
    std::string rest = iTemplate;
    // The pieces are cut by offsets rather than taken from the groups, so that bytes the
    // expression cannot match (invalid UTF-8) are kept as they stand.
    while (!rest.empty()) {
        variable.SetInputString(rest);
        if (!variable.Exec())
            break;
        // Group 2 is the whole variable with its braces. In "Log %R{id}.txt" it starts at 4 and is
        // 6 long, so end is 10: "Log " is copied, the value follows and ".txt" remains.
        const auto start = static_cast<size_t>(variable.MatchPos(2));
        const auto end = start + static_cast<size_t>(variable.MatchLen(2));
        // Group 4 has no position when there are no braces. The parameter ends at the first "}",
        // so it cannot contain one; without a closing brace, as in "%R{id", the variable is just
        // "%R" and "{id" stays as text.
        const std::string parameter = variable.MatchPos(4) >= 0 ? variable.Match(5) : std::string();
        result.append(rest, 0, start);
        result += ExpandVariable(iItem, iInstance, variable.Match(3), parameter, iNumber, iDateTime,
                                 iText, iOptions);
        // A variable is at least two bytes long, so rest shrinks with each pass and the loop ends.
        rest.erase(0, end);
    }
    // After a break, rest holds the tail in which no variable was found.
    return result + rest;
}

} // namespace kestrova
