#pragma once
// The byte-code machine. Frames live on a slot stack the machine owns, so script recursion never
// deepens the C++ stack. Strings, dynamic arrays, exception objects and the boxes of the program's
// interface values are counted heap objects sharing one header; every byte the script allocates counts against the memory limit.

#include "pascal/compiler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

// Numbers as text the way Pascal writes and reads them, whatever locale the program set:
// "0.1", "1.5E20" (digits significant digits), and back.
std::string PascalFloatText(double value, int digits = 15);
bool PascalParseFloat(std::string_view text, double& value);
// An Integer as StrToInt reads it (decimal or $hex, blanks before it); false when it is none.
bool PascalParseInteger(std::string_view text, int64_t& value);

// TDateTime: days since 1899-12-30, the fraction the time of day; WeekDay 1 is Sunday.
struct TPascalDateParts {
    int Year, Month, Day, Hour, Minute, Second, Milli, WeekDay;
};
TPascalDateParts PascalDecodeDateTime(double value);
double PascalEncodeDays(int year, int month, int day);
// As FormatDateTime writes it, with the fixed separators of the library ('-', ':').
std::string PascalFormatDateTime(std::string_view format, double value);

union TSlot {
    int64_t I;
    double F;
    void* P;
};

enum class TRcKind : uint8_t { rkString, rkArray, rkException, rkInterface, rkVariant };

struct TRcHeader {
    int64_t Ref;
    TRcKind Kind;
    uint64_t Bytes; // what it counts against the memory limit
};

struct TStrRep {
    TRcHeader H;
    int64_t Len;
    int64_t Cap;  // room for appending in place (s := s + t on an unshared s)
    char Data[1]; // Len bytes and a 0, within Cap + 1
};

struct TArrRep {
    TRcHeader H;
    int64_t Len;
    const TLayout* Element;
    TSlot Data[1];
};

struct TExcRep {
    TRcHeader H;
    const TType* Class;
    std::string* Message;
    TSourcePos Pos;
    bool Placed;
};

// An interface value of the script: copies in the script share the box, which holds one
// reference to the program's object and gives it back when the last copy goes.
struct TIntfRep {
    TRcHeader H;
    THostRef Ref;
    const TType* Class = nullptr; // an object of a host class: the class it was made or given as
    bool Freed = false;           // Free gave the object back; the box stays while referenced
};

// A Variant: its kind and its value (a string or an interface box counted in Value). Boxes are
// never changed once made, so copies share them; an empty Variant (Unassigned) is a nil slot.
struct TVarRep {
    TRcHeader H;
    TVarKind Kind;
    TSlot Value;
};

// One routine the host calls, with its arguments, the storage of its var and out arguments and
// its result. Kept between calls, so a repeated call allocates nothing: a text argument that
// comes again keeps its string.
struct TVmCall {
    int Routine = 0;
    std::vector<TSlot> Args;          // laid out as the routine's parameter slots
    std::vector<TSlot> Refs;          // four slots a var/out parameter (a set takes four)
    std::vector<TSlot> Result;        // laid out as the result
    std::vector<uint32_t> ArgManaged; // counted references in Args, each handed to the frame
    std::vector<uint32_t> OutCounted; // out parameters of counted types: emptied before each run
    bool Running = false;
};

class TVm;
// The program's routine called by a script: its arguments (var and out ones written back after the
// call) and its result. Throwing EPascalRuntimeError raises that exception in the script.
using THostDispatcher = std::function<void(TVm& vm, const TRoutine& routine,
                                           std::vector<TConstValue>& args, TConstValue& result)>;
// Names the script exception a C++ exception thrown by the program becomes: its class (a registered
// exception class, by name) and text; nothing for the default (Exception with what()).
struct TScriptException {
    std::string ClassName;
    std::string Message;
};
using TExceptionTranslator = std::function<std::optional<TScriptException>(const std::exception& error)>;

// A host class's constructor called by a script (TStringList.Create): the new object, with one
// reference handed over. Throws as the dispatcher does.
using THostConstructor = std::function<THostRef(const TType& classType, const TClassMember& constructor,
                                                std::vector<TConstValue>& args)>;

class TVm {
public:
    TVm(const TCodeProgram& program, THostDispatcher host, THostConstructor construct = {});
    ~TVm();
    TVm(const TVm&) = delete;
    TVm& operator=(const TVm&) = delete;

    TPascalLimits& Limits() { return m_limits; }
    // Runs a routine (0: the main block) with its arguments laid out as its parameters; a script
    // exception leaving it becomes EPascalRuntimeError. Answers the exit code of Halt, or 0.
    int Run(int routine, std::vector<TConstValue>& args, TConstValue& result);
    // A call kept by the machine for its life, for a host calling the same routine again and
    // again: set its arguments (SetArg, SetString), Invoke, read Value(call.Result...) back.
    TVmCall& PrepareCall(int routine);
    // Runs the prepared call with the arguments it holds. Not while the same call runs.
    int Invoke(TVmCall& call);
    void SetArg(TVmCall& call, size_t param, const TConstValue& value);
    void SetArgText(TVmCall& call, size_t param, std::string_view text); // a string parameter
    // The slot argument param is passed in (the storage behind a var or out parameter).
    TSlot* ArgSlot(TVmCall& call, size_t param);
    void SetString(TSlot& slot, std::string_view text);
    TConstValue ToValue(const TSlot* slot, const TType* type);
    // Callable from any thread; the running script stops at its next check.
    void RequestStop();
    // A pause of a routine of the program (a script's Sleep) that ends at once on RequestStop or
    // at the run's time limit; then the script stops (throws the stop for the caller to pass on).
    void Wait(std::chrono::milliseconds duration);
    // Exceptions the program throws into a script: named classes, and the other C++ exceptions
    // as the translator names them. classByName finds a registered exception class.
    void SetExceptionTranslation(TExceptionTranslator translator,
                                 std::function<const TType*(std::string_view)> classByName);
    uint64_t MemoryUsed() const { return m_used + m_account->Used.load(std::memory_order_relaxed); }
    // What the library's objects hold for the scripts of this machine (TStringList lines).
    const std::shared_ptr<TMemoryAccount>& Account() const { return m_account; }
    // Charges bytes to the account; std::bad_alloc when they would pass the memory limit.
    void Charge(uint64_t bytes);
    // std::bad_alloc when bytes more would not fit under the memory limit now.
    void CheckRoom(uint64_t bytes) const;
    const std::vector<std::vector<TConstValue>>* CallArrays() const { return m_callArrays; }
    // A script runs on this machine now (the program is inside a call from a script).
    bool Running() const { return m_nesting > 0; }

    // Internal to the machine's handlers.
    struct TThrow {
        TExcRep* Exception = nullptr; // owned reference
        int Stop = 0;                 // 1 time limit, 2 request, 3 halt
        int HaltCode = 0;
    };
    [[noreturn]] void Raise(const TType* type, std::string message);
    void* Allocate(uint64_t bytes);
    void Free(void* memory, uint64_t bytes);
    void Release(TSlot& slot);
    TStrRep* NewString(int64_t length, int64_t capacity = 0);
    TArrRep* NewArray(int64_t length, const TLayout* element);
    void CopyBlock(TSlot* dst, const TSlot* src, const TLayout& layout);

private:
    struct TFrame {
        const TCodeRoutine* Routine;
        int32_t Index; // of the routine, and of its code in m_code
        TSlot* Base;
        const TInsn* ReturnPc; // null for the frame a Run started
        int32_t ReturnDest;    // the result's slot in ReturnBase, or -1
        TSlot* ReturnBase;
    };

    void Execute(size_t entryDepth);
    void Check(); // limits, every so many ticks
    void ReleaseFrame(const TFrame& frame);
    void FromValue(TSlot* slot, const TType* type, const TConstValue& value);
    void CallHost(int32_t index, TSlot* args, TSlot* result);
    void CallIntf(const TSlot& self, int64_t method, TSlot* args, TSlot* result);
    // Arguments to values, the program's work, var/out arguments and the result back; what the
    // program throws becomes a script exception.
    template <class TWork>
    void CallProgram(const TSignature& signature, TSlot* args, TSlot* result, TWork&& work);
    TIntfRep* NewInterface(THostRef ref, const TType* classType = nullptr);
    static const TType* ArgType(const TParam& param, const TSlot* at);
    void NewObject(TSlot& dst, int64_t member, TSlot* args);
    void CallMember(const TSlot& self, int64_t member, TSlot* args, TSlot* result);
    void FreeObject(TSlot& self);
    // The standard routines of vm_library.cpp, with arguments laid out as their parameters.
    void CallLibrary(TLibRoutine routine, TSlot* args, TSlot* result);
    // A routine of a shared library (external_call.cpp).
    void CallExternal(int32_t index, TSlot* args, TSlot* result);
    std::string FormatText(std::string_view format, const TArrRep* args);
    void StoreText(TSlot& slot, const std::string& text);
    void ObjectClassName(TSlot& dst, const TSlot& object);
    // An object of a script slot: its kind of box and class (nil: no class).
    const TType* ClassOfObject(const void* object) const;
    // x as T (an EIntfCastError when the object has no T), or x is T into dst.
    void QueryInterface(TSlot& dst, const TSlot& src, const TType* target, bool test);
    // Variants: into one from a value of the kind (vkChar: a Char, kept as a one-character
    // string), out of one into the kind (an ordinal checked against low..high), and operators.
    void ToVariant(TSlot& dst, const TSlot& src, TVarKind kind);
    void FromVariant(TSlot& dst, const TSlot& src, TVarKind kind, int64_t low, int64_t high,
                     const std::string* typeName = nullptr);
    void VariantBinary(TSlot& dst, const TSlot& a, const TSlot& b, int op);
    void VariantUnary(TSlot& dst, const TSlot& a, int op);
    TVarRep* NewVariant(TVarKind kind, TSlot value); // takes over value's reference
    TConstValue VariantValue(const TSlot& slot);
    void SetVariant(TSlot& slot, const TConstValue& value);
    // A procedural value of routine code; of a nested routine, with its enclosing frame hops up.
    void LoadProc(TSlot* dst, int32_t code, int32_t hops, TSlot* base);
    TSourcePos PositionOf(const TFrame& frame, const TInsn* pc) const;
    TSourcePos OuterPosition() const;
    std::unique_ptr<TVmCall> MakeCall(int routine);
    // Work done for the host outside any run: running out of memory is EPascalRuntimeError.
    template <class TWork> void OutsideScript(TWork&& work);
    void ReleaseCall(TVmCall& call);

    const TCodeProgram& m_program;
    THostDispatcher m_host;
    THostConstructor m_construct;
    TPascalLimits m_limits;
    std::vector<std::vector<TInsn>> m_code; // the routines' code with handlers filled in
    std::vector<TStrRep*> m_strings;        // the program's string constants
    TSlot* m_globals = nullptr;
    TSlot* m_stack = nullptr;
    size_t m_stackSlots = 0;
    std::vector<TFrame> m_frames;
    // Stamps of the frames whose nested routines became procedural values, by depth: a value
    // names the depth and stamp, and a call through it checks both, so a value outliving its
    // frame finds another stamp (or none). Stamps above the frames in use are dropped on return;
    // calls pay nothing for them.
    std::vector<int64_t> m_stamps;
    size_t m_stampLimit = 0; // stamps at depths below this may be set
    int64_t m_stampSerial = 0;
    void DropStamps() {
        if (m_stampLimit > m_frames.size()) {
            for (size_t d = m_frames.size(); d < m_stampLimit; ++d)
                m_stamps[d] = 0;
            m_stampLimit = m_frames.size();
        }
    }
    const TInsn* m_pc = nullptr; // of the innermost frame, while a handler may throw
    uint64_t m_used = 0;
    // The "array of const" values of the program's call in progress (TCallContext::ArgArray).
    const std::vector<std::vector<TConstValue>>* m_callArrays = nullptr;
    std::shared_ptr<TMemoryAccount> m_account = std::make_shared<TMemoryAccount>();
    std::atomic<bool> m_stop{false};
    std::mutex m_waitMutex; // RequestStop wakes a Wait
    std::condition_variable m_waitWake;
    TExceptionTranslator m_translator;
    std::function<const TType*(std::string_view)> m_classByName;
    int64_t m_ticks = 0;
    int64_t m_ticksChunk = 0;
    TSourcePos m_stopPos;
    uint64_t m_ticksSpent = 0;
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_hasDeadline = false;
    int m_nesting = 0;
    std::vector<std::unique_ptr<TVmCall>> m_prepared; // PrepareCall's, for the machine's life
    std::vector<std::unique_ptr<TVmCall>> m_runCalls; // Run's, one a routine, made when first used
};

} // namespace kestrova::pascal
