#pragma once
// A script object: one compiled script with its globals, run by the host. Compile, then Run the
// main block once, then call routines by name as often as the host likes; globals keep their
// values between calls for the life of the object. One thread at a time runs one script object;
// RequestStop may come from any thread.

#include "pascal/vm.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

// A script routine the host calls again and again (an event procedure), found and checked once:
// each call then only stores the arguments that changed and runs. Valid while its script object
// stays compiled with the same text: once the object compiles again or is gone, every use is
// refused (std::logic_error), so the host prepares its calls anew. A text argument set to the
// same text again keeps its string; arguments keep their values from call to call.
class TScriptCall {
public:
    TScriptCall() = default;
    // Prepared and still valid.
    explicit operator bool() const { return m_call != nullptr && m_valid && *m_valid; }
    const TRoutine* Routine() const { return m_routine; }

    // Argument i for the next Invoke; one that does not fit the parameter's type is refused
    // (std::invalid_argument). An integer fits ordinal and float parameters.
    void SetArg(size_t i, const TConstValue& value);
    void SetArg(size_t i, int64_t value);
    void SetArg(size_t i, std::string_view text);
    void SetArg(size_t i, const std::string& text) { SetArg(i, std::string_view(text)); }
    void SetArg(size_t i, const char* text) { SetArg(i, std::string_view(text)); }
    // Runs the routine. Throws EPascalRuntimeError.
    void Invoke();
    // After Invoke: the function's result, and var and out arguments as the routine left them.
    TConstValue Result() const;
    TConstValue Arg(size_t i) const;

private:
    friend class TPascalScript;
    const TParam& Param(size_t i) const;
    void CheckValid() const;
    std::shared_ptr<const bool> m_valid; // false once the script object dropped this compile
    // Where each argument lives in the machine's call, found once: setting one is a store.
    std::vector<TSlot*> m_slots;
    TVm* m_vm = nullptr;
    TVmCall* m_call = nullptr;
    const TRoutine* m_routine = nullptr;
    const TPascalLimits* m_limits = nullptr;
};

class TPascalScript {
public:
    explicit TPascalScript(TBindEnvironment environment, THostDispatcher host = {},
                           THostConstructor construct = {});
    ~TPascalScript();

    // Every message of the compile, in text order; empty when the script is ready to run. Drops
    // the previous compile with its globals and prepared calls; refused (std::logic_error) while
    // the script runs (from a routine of the program the script called).
    std::vector<TPascalMessage> Compile(std::string_view text, TIncludeHook include = nullptr,
                                        std::string fileName = {});
    bool Compiled() const { return m_vm != nullptr; }

    TPascalLimits& Limits();
    // Runs the main block. Answers the code a Halt gave, or 0. Throws EPascalRuntimeError.
    int Run();
    // The script's global routine of that name (hosts ask in upper case); empty when absent.
    std::optional<const TRoutine*> FindRoutine(std::string_view name) const;
    // Calls a routine with scalar, string, enumeration, set and interface (THostRef) arguments;
    // var and out arguments
    // are written back into args. A wrong count or type of argument is refused
    // (std::invalid_argument) before the script runs. Throws EPascalRuntimeError.
    TConstValue Call(const TRoutine* routine, std::vector<TConstValue>& args);
    // The routine prepared for repeated calls; its arguments start empty (0, '', []). A result
    // type that cannot be returned is refused (std::invalid_argument).
    TScriptCall Prepare(const TRoutine* routine);
    void RequestStop();
    // Names the script exception a C++ exception from the program becomes (the project's EMessage
    // as the script's EMessage); an EPascalRuntimeError without ClassType finds its class by name.
    void SetExceptionTranslator(TExceptionTranslator translator);
    // Where "Script <name> loads library <file>" goes (the system log) when a compile loads a
    // shared library for an external declaration; name is the file name Compile was given.
    void SetSystemLog(std::function<void(const std::string& line)> log) { m_systemLog = std::move(log); }

    const TCodeProgram* Code() const { return m_code.get(); }
    // Bytes the script holds now (strings, arrays, exception objects, its constants).
    uint64_t MemoryUsed() const { return m_vm ? m_vm->MemoryUsed() : 0; }

private:
    int RoutineIndex(const TRoutine* routine); // checked: of this script, a result it can return
    void DropCompile();
    void Translate();
    TBindEnvironment m_environment;
    THostDispatcher m_host;
    THostConstructor m_construct;
    TExceptionTranslator m_translator;
    std::function<void(const std::string& line)> m_systemLog;
    std::unique_ptr<TCompileResult> m_compiled;
    std::unique_ptr<TCodeProgram> m_code;
    std::unique_ptr<TVm> m_vm;
    std::shared_ptr<bool> m_valid; // shared with the prepared calls of this compile
    TPascalLimits m_limits;
    const TRoutine* m_lastRoutine = nullptr;
    int m_lastIndex = 0;
};

} // namespace kestrova::pascal
