// The system unit's mathematical routines and the SysUtils unit: conversions, string comparison
// and replacement, dates from and to their parts, Sleep. Texts as Free Pascal writes them with
// its default settings, never in the machine's locale.

#include "pascal/stdlib/library_units.h"
#include "pascal/vm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <sys/stat.h>

namespace kestrova::pascal::stdlib {

namespace {

// Relaxed order is enough here, because whoever adds a reference already holds one and nothing is
// read on the strength of the count.
void SysLibAddRef(void* object) {
    static_cast<TLibraryObject*>(object)->References.fetch_add(1, std::memory_order_relaxed);
}

// fetch_sub returns the count before the decrement, so 1 means the last reference has gone. The
// acquire-release order makes the other threads' earlier writes to the object visible before it is
// deleted.
void SysLibRelease(void* object) {
    auto* library = static_cast<TLibraryObject*>(object);
    if (library->References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete library;
}

std::string SysLibClassName(void* object) {
    return static_cast<TLibraryObject*>(object)->ClassName();
}

// Answers an empty reference whatever name is asked for, so library objects offer no interfaces
// through this table.
THostRef SysLibQuery(void*, std::string_view) {
    return {};
}

// Each thread its own generator: scripts on several threads never share one.
std::mt19937_64& SysRandomEngine() {
    // The seed is fixed, so until Randomize is called each thread draws the same sequence from its
    // first use on.
    thread_local std::mt19937_64 engine{0x4b657374726f7661ull};
    return engine;
}

void SysRegister(TUnitBuilder& builder, const char* declaration, THostThunk thunk) {
    builder.Routine(declaration, std::move(thunk));
}

// Wraps a function of one double into a thunk. f is copied into the thunk, so it may be a
// temporary of the caller.
template <class TFunc> void SysFloatFunction(TUnitBuilder& builder, const char* declaration, TFunc f) {
    builder.Routine(declaration, [f](TCallContext& c) { c.SetResult(f(c.Arg<double>(0))); });
}

// Control characters count as blanks too. Without the cast, bytes of 0x80 and above would be
// negative where char is signed, and Trim would eat parts of UTF-8 letters.
bool SysBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// digits is a minimum width and never shortens the number: 255 with 4 digits gives "00FF", with 1
// digit "FF".
std::string SysHex(uint64_t value, int64_t digits, TCallContext& context) {
    // A 64-bit value has at most 16 hex digits, so only the padding can make the text longer. That
    // length comes from the script and goes to CheckRoom before the text is built.
    if (digits > 16)
        context.CheckRoom(static_cast<uint64_t>(digits));
    std::string text;
    // Takes the lowest four bits first and puts each digit in front. The do loop runs at least
    // once, so 0 gives "0" and not an empty text.
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[value & 15]);
        value >>= 4;
    } while (value);
    // Compared as signed numbers, so a negative digits adds no padding instead of turning into a
    // huge width.
    if (digits > static_cast<int64_t>(text.size()))
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

// Works in two passes: the first collects where the matches start, the second builds the result
// from the original text. The size of the result is therefore known before it is allocated.
std::string SysReplace(TCallContext& context, const std::string& text, const std::string& old,
                       const std::string& replacement, bool all, bool ignoreCase) {
    // An empty pattern would match without moving forward, and the search loop below would never
    // end.
    if (old.empty())
        return text;
    // Only these copies are upper-cased, one char for one char, so positions found in them also
    // hold in text and the parts left alone keep their case.
    std::string haystack = text, needle = old;
    if (ignoreCase) {
        std::transform(haystack.begin(), haystack.end(), haystack.begin(), LibraryUpper);
        std::transform(needle.begin(), needle.end(), needle.begin(), LibraryUpper);
    }
    std::vector<size_t> found;
    // The search goes on behind the match, so matches never overlap: "aa" is found once in "aaa".
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
        found.push_back(at);
        if (!all)
            break;
    }
    // The condition also keeps the unsigned subtraction from wrapping. A text of 10 bytes with 2
    // matches, 1 byte replaced by 3, gives 10 + 2 * 2 = 14. A replacement that is no longer than
    // the pattern cannot make the text grow.
    if (replacement.size() > old.size())
        context.CheckRoom(text.size() + found.size() * (replacement.size() - old.size()));
    std::string out;
    out.reserve(text.size() + found.size() * replacement.size());
    size_t from = 0;
    // from is the end of the previous match in the original text; each round copies the stretch up
    // to the next match, then the replacement.
    for (size_t at : found) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + old.size();
    }
    // The rest after the last match, or the whole text when nothing was found.
    out.append(text, from);
    return out;
}

constexpr double kSysMsPerDay = 86400000.0;

double SysEncodeDate(int64_t year, int64_t month, int64_t day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The order matters: the month is known to be 1 to 12 before it indexes kDays. February gets
    // its 29th day only in a leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        RaiseLibraryError("EConvertError", "Invalid date");
    return PascalEncodeDays(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// Answers the time as a fraction of a day from 0 up to, but not including, 1, so it can be added
// to an encoded date. A leap second (60) is refused.
double SysEncodeTime(int64_t hour, int64_t minute, int64_t second, int64_t milli) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milli < 0 ||
        milli > 999)
        RaiseLibraryError("EConvertError", "Invalid time");
    // Summed in whole milliseconds and divided once: 01:30 is 90 minutes, 5400 seconds, 5400000
    // ms, which gives 0.0625.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + milli) / kSysMsPerDay;
}

} // namespace

// The initializers are positional, so they must stay in the member order of THostOps. The last two
// operations are left null.
const THostOps TLibraryObject::Ops{SysLibAddRef, SysLibRelease, SysLibQuery, SysLibClassName, nullptr, nullptr};

void RegisterSystem(TUnitBuilder& builder) {
    // The functions are passed inside lambdas because std::sin and its like are overloaded, so the
    // template could not deduce TFunc from the bare name.
    SysFloatFunction(builder, "function Sin(X: Extended): Extended;", [](double x) { return std::sin(x); });
    SysFloatFunction(builder, "function Cos(X: Extended): Extended;", [](double x) { return std::cos(x); });
    SysFloatFunction(builder, "function ArcTan(X: Extended): Extended;", [](double x) { return std::atan(x); });
    SysFloatFunction(builder, "function Exp(X: Extended): Extended;", [](double x) { return std::exp(x); });
    // std::log answers minus infinity for 0 and NaN for a negative number; nothing is raised here.
    SysFloatFunction(builder, "function Ln(X: Extended): Extended;", [](double x) { return std::log(x); });
    SysRegister(builder, "function Pi: Extended;", [](TCallContext& c) { c.SetResult(std::numbers::pi); });
    SysRegister(builder, "function Random(Range: Integer): Integer; overload;", [](TCallContext& c) {
        const int64_t range = c.Arg<int64_t>(0);
        // The distribution includes both bounds, hence range - 1: Random(6) gives 0 to 5. A range
        // of 0 or less must not reach it, since the upper bound would lie below the lower one.
        c.SetResult(range <= 0 ? int64_t{0}
                               : std::uniform_int_distribution<int64_t>(0, range - 1)(SysRandomEngine()));
    });
    SysRegister(builder, "function Random: Extended; overload;", [](TCallContext& c) {
        c.SetResult(std::uniform_real_distribution<double>(0.0, 1.0)(SysRandomEngine()));
    });
    SysRegister(builder, "procedure Randomize;", [](TCallContext&) {
        // Reseeds the generator of the calling thread only; other threads go on with their own
        // sequence.
        SysRandomEngine().seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               std::random_device{}());
    });
}

void RegisterSysUtils(TUnitBuilder& builder) {
    // Carried out by the machine itself.
    for (const char* declaration : {
             "function IntToStr(Value: Int64): string;",
             "function StrToInt(const S: string): Integer;",
             "function StrToIntDef(const S: string; Default: Integer): Integer;",
             "function FloatToStr(Value: Extended): string;",
             "function StrToFloat(const S: string): Extended;",
             "function UpperCase(const S: string): string;",
             "function LowerCase(const S: string): string;",
             "function Trim(const S: string): string;",
             "function Now: TDateTime;",
             "function Date: TDateTime;",
             "function Time: TDateTime;",
             "function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
             "function DateTimeToStr(DateTime: TDateTime): string;",
             "function Format(const Fmt: string; const Args: array of const): string;",
         })
        builder.AddRoutine(declaration);

    SysRegister(builder, "function IntToHex(Value: Integer; Digits: Integer): string; overload;",
                [](TCallContext& c) {
                    // The cast to 32 bits drops the sign extension of the stored int64_t, so -1
                    // gives FFFFFFFF here and sixteen F digits in the Int64 overload.
                    c.SetResult(SysHex(static_cast<uint32_t>(c.Arg<int64_t>(0)), c.Arg<int64_t>(1), c));
                });
    SysRegister(builder, "function IntToHex(Value: Int64; Digits: Integer): string; overload;",
                [](TCallContext& c) {
                    c.SetResult(SysHex(static_cast<uint64_t>(c.Arg<int64_t>(0)), c.Arg<int64_t>(1), c));
                });
    SysRegister(builder, "function StrToFloatDef(const S: string; const Default: Extended): Extended;",
                [](TCallContext& c) {
                    double value = 0;
                    // value counts only when the parse succeeds; otherwise the caller's default is
                    // the answer.
                    c.SetResult(PascalParseFloat(c.Arg<std::string>(0), value) ? value : c.Arg<double>(1));
                });
    SysRegister(builder, "function TrimLeft(const S: string): string;", [](TCallContext& c) {
        const std::string s = c.Arg<std::string>(0);
        size_t from = 0;
        while (from < s.size() && SysBlank(s[from]))
            ++from;
        // For a text of blanks only, from equals the size, for which substr answers an empty
        // string.
        c.SetResult(s.substr(from));
    });
    SysRegister(builder, "function TrimRight(const S: string): string;", [](TCallContext& c) {
        std::string s = c.Arg<std::string>(0);
        // The empty test must come first, because back() on an empty string is undefined.
        while (!s.empty() && SysBlank(s.back()))
            s.pop_back();
        c.SetResult(std::move(s));
    });
    SysRegister(builder, "function CompareStr(const S1, S2: string): Integer;", [](TCallContext& c) {
        c.SetResult(CompareLibraryText(c.Arg<std::string>(0), c.Arg<std::string>(1), false));
    });
    SysRegister(builder, "function CompareText(const S1, S2: string): Integer;", [](TCallContext& c) {
        c.SetResult(CompareLibraryText(c.Arg<std::string>(0), c.Arg<std::string>(1), true));
    });
    SysRegister(builder, "function SameText(const S1, S2: string): Boolean;", [](TCallContext& c) {
        // Uses the same call as CompareText, so the two cannot disagree about which texts are
        // equal.
        c.SetResult(CompareLibraryText(c.Arg<std::string>(0), c.Arg<std::string>(1), true) == 0);
    });
    // Both types must be registered before StringReplace, whose heading names the set. The order
    // of the members fixes the bits its thunk tests: 0 for rfReplaceAll, 1 for rfIgnoreCase.
    builder.AddType("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
    builder.AddType("TReplaceFlags", "set of TReplaceFlag");
    SysRegister(builder,
                "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;",
                [](TCallContext& c) {
                    const TSetBits flags = c.Arg<TSetBits>(3);
                    c.SetResult(SysReplace(c, c.Arg<std::string>(0), c.Arg<std::string>(1), c.Arg<std::string>(2),
                                           flags.test(0), flags.test(1)));
                });
    SysRegister(builder, "function QuotedStr(const S: string): string;", [](TCallContext& c) {
        const std::string s = c.Arg<std::string>(0);
        std::string out = "'";
        // A quote inside the text is written twice, as a Pascal literal needs it: it's becomes
        // 'it''s', and an empty text becomes ''.
        for (char ch : s) {
            out += ch;
            if (ch == '\'')
                out += ch;
        }
        c.SetResult(out + "'");
    });
    SysRegister(builder, "function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string;",
                [](TCallContext& c) {
                    const bool b = c.Arg<bool>(0);
                    c.SetResult(c.Arg<bool>(1) ? (b ? "True" : "False") : (b ? "-1" : "0"));
                });
    SysRegister(builder, "function EncodeDate(Year, Month, Day: Word): TDateTime;", [](TCallContext& c) {
        c.SetResult(SysEncodeDate(c.Arg<int64_t>(0), c.Arg<int64_t>(1), c.Arg<int64_t>(2)));
    });
    SysRegister(builder, "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](TCallContext& c) {
        c.SetResult(SysEncodeTime(c.Arg<int64_t>(0), c.Arg<int64_t>(1), c.Arg<int64_t>(2), c.Arg<int64_t>(3)));
    });
    SysRegister(builder, "procedure DecodeDate(const DateTime: TDateTime; out Year, Month, Day: Word);",
                [](TCallContext& c) {
                    const TPascalDateParts parts = PascalDecodeDateTime(c.Arg<double>(0));
                    // Argument 0 is the date, so the out parameters start at 1. They are Words in
                    // the script but are written here as int64_t.
                    c.ArgRef<int64_t>(1) = parts.Year;
                    c.ArgRef<int64_t>(2) = parts.Month;
                    c.ArgRef<int64_t>(3) = parts.Day;
                });
    SysRegister(builder, "procedure DecodeTime(const DateTime: TDateTime; out Hour, Min, Sec, MSec: Word);",
                [](TCallContext& c) {
                    const TPascalDateParts parts = PascalDecodeDateTime(c.Arg<double>(0));
                    c.ArgRef<int64_t>(1) = parts.Hour;
                    c.ArgRef<int64_t>(2) = parts.Minute;
                    c.ArgRef<int64_t>(3) = parts.Second;
                    c.ArgRef<int64_t>(4) = parts.Milli;
                });
    SysRegister(builder, "function DayOfWeek(const DateTime: TDateTime): Integer;", [](TCallContext& c) {
        c.SetResult(PascalDecodeDateTime(c.Arg<double>(0)).WeekDay);
    });
    // The library's fixed formats: day-month-year with '-', 24-hour time with seconds.
    SysRegister(builder, "function DateToStr(const DateTime: TDateTime): string;", [](TCallContext& c) {
        c.SetResult(PascalFormatDateTime("ddddd", c.Arg<double>(0)));
    });
    SysRegister(builder, "function TimeToStr(const DateTime: TDateTime): string;", [](TCallContext& c) {
        c.SetResult(PascalFormatDateTime("tt", c.Arg<double>(0)));
    });
    // A pause the script's stop request or time limit ends at once.
    SysRegister(builder, "procedure Sleep(Milliseconds: Cardinal);", [](TCallContext& c) {
        // Read as int64_t, so the upper half of Cardinal's range does not turn negative.
        c.Wait(std::chrono::milliseconds(c.Arg<int64_t>(0)));
    });
    SysRegister(builder, "function FileExists(const FileName: string): Boolean;", [](TCallContext& c) {
        struct stat info {};
        const std::string name = c.Arg<std::string>(0);
        // An existing directory answers False, since only regular files count. stat follows
        // symbolic links, so a link answers for its target and a dangling one gives False.
        c.SetResult(!name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    });
}

} // namespace kestrova::pascal::stdlib
