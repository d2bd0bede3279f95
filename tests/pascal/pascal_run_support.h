#pragma once
// What the runtime tests share: the units a run test compiles against (the corpus host's Print,
// and EMessage the way the bindings register it), a host dispatcher that collects what Print
// printed, and Free Pascal's way of writing a Double, so the output equals the peer's.

#include "pascal/script.h"
#include "pascal_bind_support.h"

#include <cstdio>
#include <functional>
#include <map>

namespace kestrova::pascal::test {

inline TUnitPtr PascalRunHostUnit() {
    static const TUnitPtr unit = [] {
        TUnitBuilder builder("RunHost", {PascalCorpusHostUnit()});
        EXPECT_TRUE(builder.AddExceptionClass("EMessage", "Exception"));
        EXPECT_TRUE(builder.AddRoutine("procedure Started;"));
        EXPECT_TRUE(builder.AddRoutine("function CallBack(n: Integer): Integer;"));
        EXPECT_TRUE(builder.Errors().empty()) << builder.Errors().front();
        return builder.Build();
    }();
    return unit;
}

inline TBindEnvironment PascalRunEnvironment() {
    TBindEnvironment environment = PascalCorpusEnvironment();
    environment.Units.push_back(PascalRunHostUnit());
    return environment;
}

// " 1.5000000000000000E+000", as WriteLn writes a Double.
inline std::string PascalRunFormatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16E", value);
    std::string text = buffer;
    const size_t e = text.find('E');
    if (e != std::string::npos) {
        std::string exponent = text.substr(e + 2);
        while (exponent.size() < 3)
            exponent = "0" + exponent;
        text = text.substr(0, e + 2) + exponent;
    }
    return value < 0 ? text : " " + text;
}

// Where a script marks the failing token with {@}: the row and column right after the mark.
inline TSourcePos PascalMarkedPos(std::string_view text) {
    const size_t at = text.find("{@}");
    TSourcePos pos;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++pos.Row;
            pos.Column = 1;
        } else {
            ++pos.Column;
        }
    }
    pos.Column += 3;
    return pos;
}

// Print writes a line into Output; other host routines are answered by Extra when set.
struct TPascalRunHost {
    std::string Output;
    std::function<void(TVm&, const TRoutine&, std::vector<TConstValue>&, TConstValue&)> Extra;

    THostDispatcher Dispatcher() {
        return [this](TVm& vm, const TRoutine& routine, std::vector<TConstValue>& args,
                      TConstValue& result) {
            if (TNameEqual{}(routine.Name, "Print")) {
                const TType* type = routine.Signature.Params[0].Type;
                if (type->IsString())
                    Output += std::get<std::string>(args[0]);
                else if (type->IsFloat())
                    Output += PascalRunFormatDouble(std::get<double>(args[0]));
                else if (type->Category == TTypeCategory::tcBoolean)
                    Output += std::get<int64_t>(args[0]) ? "TRUE" : "FALSE";
                else
                    Output += std::to_string(std::get<int64_t>(args[0]));
                Output += "\n";
                return;
            }
            if (Extra)
                Extra(vm, routine, args, result);
        };
    }
};

} // namespace kestrova::pascal::test
