#pragma once
// The byte code of a checked script: one code routine per script routine (and the main block),
// each with its frame layout, the table of its managed slots, its handler table and the source
// position of every instruction. Registers are the frame's 8-byte slots; a value of a record,
// static array or set takes consecutive slots.

#include "pascal/binder.h"
#include "pascal/runtime_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova::pascal {

enum class TOpcode : uint16_t {
#define OP(name, layout) name,
#include "pascal/opcodes.def"
#undef OP
    Count
};
const char* OpcodeName(TOpcode op);

// What a Variant holds (ToVar and FromVar name it in operand d); vkChar converts a Char, which a
// Variant keeps as a one-character string.
enum class TVarKind : uint8_t { vkEmpty, vkInt, vkFloat, vkString, vkBool, vkIntf, vkChar };

// Standard routines the machine carries out itself (CallLib's operand a).
enum class TLibRoutine : int32_t {
    lrStrToIntDef, lrFloatToStr, lrStrToFloat, lrNow, lrDate, lrTime, lrFormatDateTime,
    lrDateTimeToStr, lrFormat
};

struct TInsn {
    const void* Handler = nullptr; // the VM's label, filled when the program is loaded
    TOpcode Op = TOpcode::Nop;
    int32_t A = 0, B = 0, C = 0, D = 0;
    int64_t K = 0, K2 = 0;
};

// Where in a value of a type its counted references (strings, arrays, objects) lie.
struct TLayout {
    uint32_t Slots = 1;
    std::vector<uint32_t> Managed;
};

struct THandlerEntry {
    int32_t Start = 0, End = 0; // instructions [Start, End) are protected
    int32_t Handler = 0;
    int32_t ExceptionSlot = 0; // receives the exception object
    int32_t StateSlot = -1;    // finally parts: set to -1 (re-raise after the finally part)
};

struct TCodeParam {
    int32_t Slot = 0;
    bool ByRef = false;
    const TType* Type = nullptr;
    const TLayout* Layout = nullptr;
};

struct TCodeRoutine {
    std::string Name;
    const TRoutine* Routine = nullptr; // null for the main block
    int Level = 0;                     // the routine's own level: its frame holds level Level + 1
    std::vector<TInsn> Code;
    std::vector<TSourcePos> Positions; // one per instruction
    uint32_t FrameSlots = 0;
    uint32_t ArgSlots = 0;
    int32_t ResultSlot = -1;
    const TLayout* ResultLayout = nullptr;
    std::vector<TCodeParam> Params;
    std::vector<uint32_t> Managed;       // slots released on every exit
    std::vector<THandlerEntry> Handlers; // innermost first
    std::vector<std::vector<int32_t>> FinallyTargets;
};

class TExternalRoutine;

struct TCodeProgram {
    std::vector<std::unique_ptr<TCodeRoutine>> Routines; // [0] is the main block
    std::unordered_map<const TRoutine*, int> ByRoutine;
    uint32_t GlobalSlots = 0;
    std::vector<uint32_t> GlobalManaged;
    std::unordered_map<const TSymbol*, int32_t> GlobalSlotOf;
    std::vector<std::unique_ptr<TLayout>> Layouts;
    std::vector<std::string> Strings;
    std::vector<std::vector<int64_t>> Blocks;
    std::vector<const TRoutine*> HostRoutines;
    // The methods of the program's interfaces the script calls, by CallIntf's index.
    struct THostMethod {
        const TType* Interface = nullptr;
        const TInterfaceMethod* Method = nullptr;
        int Slot = 0;
    };
    std::vector<THostMethod> HostMethods;
    // The members of host classes the script uses, by CallMember's and NewObj's index: what
    // crosses the border is laid out as Signature (a property's indexes, and the value written).
    struct THostMember {
        const TType* Class = nullptr; // declares the member; the class made, for a constructor
        const TClassMember* Member = nullptr;
        bool Write = false;
        std::unique_ptr<TSignature> Signature;
    };
    std::vector<THostMember> HostMembers;
    // The external routines the script declares, by CallExt's index, found when it compiled;
    // and the files of the libraries they loaded.
    std::vector<std::shared_ptr<const TExternalRoutine>> Externals;
    std::unordered_map<const TRoutine*, int32_t> ExternalOf;
    std::vector<std::string> LoadedLibraries;
    // The classes the runtime raises.
    const TType *ERangeError = nullptr, *EDivByZero = nullptr, *EAccessViolation = nullptr,
                *EConvertError = nullptr, *EOutOfMemory = nullptr, *EStackOverflow = nullptr,
                *EInvalidCast = nullptr, *EIntfCastError = nullptr, *EInvalidPointer = nullptr;
};

// Null with messages when a construct has no byte code yet (it names the construct and place).
// Told the file of each shared library an external declaration loads, as it loads.
using TLibraryLoadLog = std::function<void(const std::string& path)>;

std::unique_ptr<TCodeProgram> CompileToByteCode(const TBoundProgram& program,
                                                std::vector<TPascalMessage>& messages,
                                                const TLibraryLoadLog& libraryLog = {});

// One line an instruction, for tests and for reading what the compiler made.
std::string DisassembleRoutine(const TCodeRoutine& routine);

} // namespace kestrova::pascal
