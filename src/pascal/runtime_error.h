#pragma once
// What a running script reports to C++: the exception that left the script, with the class the
// script saw, its text and where it happened; and the limits a host puts on one script object.

#include "pascal/source_text.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrova::pascal {

struct TType;

class EPascalRuntimeError : public std::runtime_error {
public:
    EPascalRuntimeError(std::string className, std::string message, TSourcePos pos,
                        const TType* classType = nullptr, bool stop = false)
        : std::runtime_error(message), ClassName(std::move(className)), Message(std::move(message)),
          Pos(pos), ClassType(classType), Stop(stop) {}

    std::string ClassName; // "ERangeError"; "EScriptStopped" for a stop, which no script can catch
    std::string Message;   // "Range check error"
    TSourcePos Pos;        // the failing operation, or the raise
    const TType* ClassType = nullptr;
    bool Stop = false; // time limit or stop request: the script ran no code while unwinding
};

inline constexpr const char* kTimeLimitText = "Script stopped: time limit exceeded";
inline constexpr const char* kStopRequestText = "Script stopped on request";

struct TPascalLimits {
    // Ticks (backward jumps and calls) one Run or Call may spend; 0 for no limit.
    uint64_t InstructionBudget = 0;
    // Wall-clock time of one Run or Call; zero for no limit. Checked every 65,536 ticks.
    std::chrono::milliseconds TimeLimit{0};
    uint64_t MemoryLimit = 256ull * 1024 * 1024;
    int MaxCallDepth = 10000;
    int MaxNativeNesting = 64;
};

} // namespace kestrova::pascal
