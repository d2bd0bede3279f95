// The units StrUtils (parts of strings), DateUtils (date arithmetic) and Math (powers, minima and
// maxima, rounding to integers), as Free Pascal answers them.

#include "pascal/stdlib/library_units.h"
#include "pascal/vm.h"

#include <cmath>

namespace kestrova::pascal::stdlib {

namespace {

// A TDateTime counts days, so this factor (24 * 60 * 60 * 1000) turns it into milliseconds and
// back.
constexpr double kSmallMsPerDay = 86400000.0;

// A TDateTime moved by a number of milliseconds, computed on whole milliseconds so that repeated
// steps do not drift.
double SmallAddMilliseconds(double value, int64_t ms) {
    // Rounding a NaN or an infinity to an integer has no defined value, so those are refused
    // first. The bound of 3e6 days is 2.592e14 milliseconds, which keeps the rounded start date
    // well inside int64_t.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        RaiseLibraryError("EConvertError", "Invalid date");
    // Rounding first removes the binary error of the day fraction. For 1.5 days plus 1000 ms the
    // total is 129600000 + 1000 = 129601000, divided back into days below.
    const auto total = static_cast<int64_t>(std::llround(value * kSmallMsPerDay)) + ms;
    return static_cast<double>(total) / kSmallMsPerDay;
}

// Floor and Ceil answer an Integer; beyond it the value cannot be stored.
int64_t SmallToInteger(double value) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        RaiseLibraryError("ERangeError", "Range check error");
    // The cast cuts off any fraction, so callers must round to a whole number before calling.
    return static_cast<int64_t>(value);
}

} // namespace

void RegisterStrUtils(TUnitBuilder& builder) {
    builder.Routine("function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer;", [](TCallContext& c) {
        const std::string sub = c.Arg<std::string>(0), s = c.Arg<std::string>(1);
        const int64_t offset = c.Arg<int64_t>(2);
        // Besides answering 0 for an empty pattern or an offset outside the text, this keeps
        // offset - 1 from going negative before it becomes a size_t.
        if (offset < 1 || offset > static_cast<int64_t>(s.size()) || sub.empty()) {
            c.SetResult(int64_t{0});
            return;
        }
        // Pascal positions start at 1 and find's at 0, hence the shift both ways: PosEx('b',
        // 'abcb', 3) searches from index 2, finds index 3 and answers 4.
        const size_t at = s.find(sub, static_cast<size_t>(offset - 1));
        c.SetResult(at == std::string::npos ? int64_t{0} : static_cast<int64_t>(at) + 1);
    });
    builder.Routine("function LeftStr(const AText: string; const ACount: Integer): string;", [](TCallContext& c) {
        const std::string s = c.Arg<std::string>(0);
        const int64_t count = c.Arg<int64_t>(1);
        // A negative count cast to size_t would become huge and return the whole text. Too large a
        // count needs no test because substr stops at the end.
        c.SetResult(count <= 0 ? std::string() : s.substr(0, static_cast<size_t>(count)));
    });
    builder.Routine("function RightStr(const AText: string; const ACount: Integer): string;", [](TCallContext& c) {
        const std::string s = c.Arg<std::string>(0);
        const int64_t count = c.Arg<int64_t>(1);
        // Unlike in LeftStr, a count beyond the length needs its own case, since size() - count
        // would wrap around. RightStr('abcde', 2) takes the text from index 3, 'de'.
        if (count <= 0)
            c.SetResult(std::string());
        else
            c.SetResult(static_cast<size_t>(count) >= s.size() ? s : s.substr(s.size() - static_cast<size_t>(count)));
    });
}

void RegisterDateUtils(TUnitBuilder& builder) {
    builder.Routine("function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer = 1): TDateTime;",
                    [](TCallContext& c) { c.SetResult(c.Arg<double>(0) + static_cast<double>(c.Arg<int64_t>(1))); });
    builder.Routine("function IncSecond(const AValue: TDateTime; const ANumberOfSeconds: Int64 = 1): TDateTime;",
                    [](TCallContext& c) {
                        const int64_t seconds = c.Arg<int64_t>(1);
                        // Tested before the multiplication by 1000 below, which would otherwise
                        // overflow int64_t.
                        if (seconds > INT64_MAX / 1000 || seconds < INT64_MIN / 1000)
                            RaiseLibraryError("EConvertError", "Invalid date");
                        c.SetResult(SmallAddMilliseconds(c.Arg<double>(0), seconds * 1000));
                    });
}

void RegisterMath(TUnitBuilder& builder) {
    builder.Routine("function Power(const Base, Exponent: Extended): Extended;",
                    [](TCallContext& c) { c.SetResult(std::pow(c.Arg<double>(0), c.Arg<double>(1))); });
    // Rounds toward minus infinity before the range check, so Floor(-1.5) is -2 where a plain cast
    // would give -1.
    builder.Routine("function Floor(const X: Extended): Integer;",
                    [](TCallContext& c) { c.SetResult(SmallToInteger(std::floor(c.Arg<double>(0)))); });
    builder.Routine("function Ceil(const X: Extended): Integer;",
                    [](TCallContext& c) { c.SetResult(SmallToInteger(std::ceil(c.Arg<double>(0)))); });
    // Registers one overload for each type. Integer and Int64 share the int64_t branch; Extended
    // arguments are read as double.
    for (const char* type : {"Integer", "Int64", "Extended"}) {
        const std::string t = type;
        const bool floating = t == "Extended";
        // The flag is captured by value because the loop's variable is gone when a script calls
        // the thunk. With one NaN argument, fmin answers the other one.
        builder.Routine("function Min(const A, B: " + t + "): " + t + "; overload;", [floating](TCallContext& c) {
            if (floating)
                c.SetResult(std::fmin(c.Arg<double>(0), c.Arg<double>(1)));
            else
                c.SetResult(std::min(c.Arg<int64_t>(0), c.Arg<int64_t>(1)));
        });
        builder.Routine("function Max(const A, B: " + t + "): " + t + "; overload;", [floating](TCallContext& c) {
            if (floating)
                c.SetResult(std::fmax(c.Arg<double>(0), c.Arg<double>(1)));
            else
                c.SetResult(std::max(c.Arg<int64_t>(0), c.Arg<int64_t>(1)));
        });
    }
}

} // namespace kestrova::pascal::stdlib
