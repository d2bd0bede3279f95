#pragma once
// What a name in a script stands for (TSymbol), the scopes that hold names, and the units the host
// declares. Names compare case-insensitively everywhere. A unit is built once at start-up with
// TUnitBuilder and never changes afterwards, so every script object shares it; what a compile
// adds for itself (the plug-ins' routines) is a unit of its own, built for that compile.

#include "pascal/host_bridge.h"
#include "pascal/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova::pascal {

struct TRoutineDecl;

// Routines whose arguments the checker treats specially (a variable of any ordinal type, a type
// name, an array or a string).
enum class TIntrinsic : uint8_t {
    inNone, inInc, inDec, inOrd, inChr, inSucc, inPred, inLow, inHigh, inLength, inSetLength,
    inAssigned, inInclude, inExclude, inAbs, inSqr, inRound, inTrunc, inCopy
};

enum class TRoutineOrigin : uint8_t {
    roIntrinsic, // the system unit's routines above
    roHost,      // declared by a unit: the host runs it
    roScript,    // declared and implemented by the script
    roExternal   // declared by the script, found in a library
};

struct TRoutine {
    std::string Name;
    TSignature Signature;
    bool Overload = false;
    TRoutineOrigin Origin = TRoutineOrigin::roHost;
    TIntrinsic Intrinsic = TIntrinsic::inNone;
    std::string UnitName;
    uint64_t HostId = 0;           // the host's handle of a routine it registered
    std::shared_ptr<const THostBinding> Binding; // its thunk; null: the script's THostDispatcher
    std::string Declaration;       // the host's text
    TSourcePos Pos;                // script routines: the heading
    const TRoutineDecl* Decl = nullptr;
    bool HasBody = false;          // a forward declaration waits for its body
    int Level = 0;                 // 0 for global routines, +1 for each enclosing routine
    std::string ExternalLibrary, ExternalName;
};

enum class TSymbolKind : uint8_t { skConstant, skType, skVariable, skRoutines };

enum class TVariableKind : uint8_t { vkGlobal, vkLocal, vkParam, vkResult, vkHandler };

struct TSymbol {
    TSymbolKind Kind = TSymbolKind::skVariable;
    std::string Name; // as declared
    TSourcePos Pos;
    const TType* Type = nullptr;

    // Constants. A LongInt a unit registered for a set type names that set (MaskOf): it converts
    // to the set where the set is expected.
    TConstValue Value;
    const TType* MaskOf = nullptr;

    // Variables: where they live. Level 0 is the script's globals; Index counts within the level's
    // frame (parameters first, then the result, then locals).
    TVariableKind VarKind = TVariableKind::vkGlobal;
    TParamMode Mode = TParamMode::pmValue;
    int Level = 0;
    int Index = 0;
    bool ReadOnly = false; // const parameters and the variable of a running for loop

    // Routines of one name in one scope: more than one only when each is marked overload.
    std::vector<TRoutine*> Routines;

    bool Incomplete = false; // a type whose declaration is still being read
};

struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
};
struct TNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class TScope {
public:
    TSymbol* Find(std::string_view name) const;
    // Null when the scope already has the name.
    TSymbol* Add(std::unique_ptr<TSymbol> symbol);
    const std::vector<std::unique_ptr<TSymbol>>& Symbols() const { return m_symbols; }

private:
    std::unordered_map<std::string, TSymbol*, TNameHash, TNameEqual> m_byName;
    std::vector<std::unique_ptr<TSymbol>> m_symbols;
};

class TUnit {
public:
    const std::string& Name() const { return m_name; }
    const TScope& Scope() const { return m_scope; }
    size_t RoutineCount() const { return m_routines.size(); }
    // Why some interface methods are not callable, and other remarks of the registration.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    friend class TUnitBuilder;
    std::string m_name;
    TTypeTable m_types;
    TScope m_scope;
    std::vector<std::unique_ptr<TRoutine>> m_routines;
    std::vector<std::string> m_notes;
};
using TUnitPtr = std::shared_ptr<const TUnit>;

// The unit every compile sees first: the built-in types, True/False, TObject, Exception,
// IUnknown and the standard routines (docs/pascal.md lists them).
const TUnitPtr& SystemUnit();
// The standard library's units, "SysUtils", "StrUtils", "DateUtils", "Math" and "Classes" in
// that order: every compile sees them after the system unit and before the host's units, so a
// routine a host registers under a library name hides the library's.
const std::vector<TUnitPtr>& LibraryUnits();
// System or one of the library units (case-insensitive).
bool IsLibraryUnitName(std::string_view name);

enum class TMethodRegistration : uint8_t { mrCallable, mrUncallable, mrFailed };

// Declares a unit from the hosts' texts, in registration order: a name must be registered before
// a declaration that uses it. The units given at construction (registered earlier) are visible
// to the texts. Each Add answers false for a registration it refuses; Errors() says why.
class TUnitBuilder {
public:
    explicit TUnitBuilder(std::string name, std::vector<TUnitPtr> visibleUnits = {});
    ~TUnitBuilder();
    TUnitBuilder(const TUnitBuilder&) = delete;
    TUnitBuilder& operator=(const TUnitBuilder&) = delete;

    // "( amMono, amStereo )", "set of TBassOption", "array of single", "record ... end",
    // "Procedure ( iMessage : IBaseMessage)", an alias "double".
    bool AddType(std::string_view name, std::string_view declaration);
    // typeName: "LongInt", "LongWord" or "String" (any registered type is accepted).
    bool AddConstant(std::string_view name, std::string_view typeName, int64_t value);
    bool AddConstant(std::string_view name, std::string_view typeName, std::string_view value);
    // A LongInt whose bit i stands for the i-th member of setTypeName's enumeration.
    bool AddSetConstant(std::string_view name, std::string_view setTypeName, int64_t mask);
    bool AddExceptionClass(std::string_view name, std::string_view parentName = "TOBJECT");
    bool AddClass(std::string_view name, std::string_view parentName);
    // declaration: a routine heading; a constructor is given as "procedure Create(...)".
    bool AddClassMethod(std::string_view className, std::string_view declaration, bool constructor = false);
    // indexTypeName names the type of an indexed property's index ("Strings[i]"); empty for none.
    bool AddClassProperty(std::string_view className, std::string_view name, std::string_view typeName,
                          bool readOnly, std::string_view indexTypeName = {});
    // First registration: forward or full. A later one of the same name replaces parent and GUID;
    // methods added afterwards follow the earlier ones. An empty guid leaves it without one.
    bool AddInterface(std::string_view name, std::string_view parentName, std::string_view guid);
    // A method naming a type no unit registered keeps its slot and is uncallable.
    TMethodRegistration AddInterfaceMethod(std::string_view interfaceName, std::string_view declaration);
    bool AddRoutine(std::string_view declaration, uint64_t hostId = 0);
    // A routine the thunk carries out; bound to owner (an object of the program), which the unit
    // keeps alive and the thunk sees as Self().
    bool Routine(std::string_view declaration, THostThunk thunk, THostRef owner = {});
    // An interface method by position (as AddInterfaceMethod) that the thunk carries out for the
    // object it is called on, whatever that object's THostOps::Invoke does.
    TMethodRegistration Method(std::string_view interfaceName, std::string_view declaration, THostThunk thunk);
    // Members of a host class carried out by thunks, Self() being the object. A constructor's thunk
    // sets the new object as its result (none: "Class X cannot be created"). A property's read
    // thunk gets its indexes and sets the result; its write thunk gets the indexes, then the
    // value; without a write thunk the property is read-only.
    bool ClassMethod(std::string_view className, std::string_view declaration, THostThunk thunk);
    bool ClassConstructor(std::string_view className, std::string_view declaration, THostThunk thunk);
    bool ClassProperty(std::string_view className, std::string_view name, std::string_view typeName,
                       THostThunk read, THostThunk write = {}, std::string_view indexTypeName = {});

    const std::vector<std::string>& Errors() const { return m_errors; }
    // The finished unit; the builder is empty afterwards.
    TUnitPtr Build();

private:
    friend const TUnitPtr& SystemUnit();
    friend const std::vector<TUnitPtr>& LibraryUnits();
    struct TSystemTag {};
    TUnitBuilder(TSystemTag);
    // A library unit: sees the system unit and the library units before it.
    struct TLibraryTag {};
    TUnitBuilder(TLibraryTag, std::string name, std::vector<TUnitPtr> earlier);
    bool BindLastMember(std::string_view className, THostThunk thunk, THostThunk write = {});
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
    std::vector<std::string> m_errors;
};

} // namespace kestrova::pascal
