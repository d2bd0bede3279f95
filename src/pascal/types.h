#pragma once
// The types a checked script works with, and the table that owns them. A type is created once and
// then referred to by pointer: two declarations of the same name are the same type, an alias is
// the very type it names. Every unit owns its types in its own table, so a unit shared by many
// compiles never changes under them.

#include "pascal/ast.h"
#include "pascal/host_ref.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova::pascal {

struct TType;
struct THostBinding; // host_bridge.h

enum class TTypeCategory : uint8_t {
    tcInteger, tcChar, tcBoolean, tcEnum, tcFloat, tcString, tcSet, tcStaticArray, tcDynArray,
    tcRecord, tcProcedural, tcInterface, tcClass, tcVariant, tcPointer, tcNil, tcUntyped
};

enum class TFloatKind : uint8_t { fkSingle, fkDouble };
enum class TStringKind : uint8_t { skAnsi, skWide };


struct TParam {
    std::string Name;
    TParamMode Mode = TParamMode::pmValue;
    const TType* Type = nullptr; // null for an untyped var/const/out parameter
    std::optional<TConstValue> Default;
};

struct TSignature {
    std::vector<TParam> Params;
    const TType* Result = nullptr; // null for a procedure
    bool OfObject = false;

    size_t RequiredCount() const;
};

// A method of a host interface. Its slot is its place in the interface's method table; a method
// whose declaration names a type nobody registered keeps that place but cannot be called.
struct TInterfaceMethod {
    std::string Name;
    TSignature Signature;
    bool Callable = true;
    std::string Declaration; // as the host registered it
    std::shared_ptr<const THostBinding> Binding; // its thunk; null: the object's THostOps::Invoke
};

struct TInterfaceInfo {
    const TType* Parent = nullptr; // null only for IUnknown
    std::optional<std::string> Guid;
    std::vector<TInterfaceMethod> Methods; // own methods, in registration order

    static constexpr int kUnknownSlots = 3; // QueryInterface, _AddRef, _Release
};

enum class TClassMemberKind : uint8_t { cmMethod, cmConstructor, cmProperty };

struct TClassMember {
    TClassMemberKind Kind = TClassMemberKind::cmMethod;
    std::string Name;
    TSignature Signature;        // methods and constructors; a property's index parameters
    const TType* Type = nullptr; // properties
    bool ReadOnly = false;
    // Its thunks (a property's read in Binding, its write in WriteBinding); null: the object's
    // THostOps::Member, or the THostConstructor for a constructor.
    std::shared_ptr<const THostBinding> Binding, WriteBinding;
};

struct TClassInfo {
    const TType* Parent = nullptr; // null only for TObject
    std::vector<TClassMember> Members;
};

struct TRecordField {
    std::string Name;
    const TType* Type = nullptr;
    uint64_t Offset = 0;
};

struct TType {
    TTypeCategory Category = TTypeCategory::tcUntyped;
    std::string Name; // empty for a type written in place

    // Ordinals: the range; a subrange points at the type it restricts.
    int64_t Low = 0, High = 0;
    const TType* OrdinalBase = nullptr;
    std::vector<std::string> EnumNames; // on the enumeration itself, not its subranges

    TFloatKind Float = TFloatKind::fkDouble;
    TStringKind String = TStringKind::skAnsi;

    const TType* Element = nullptr; // sets (null: the empty set []), arrays
    const TType* Index = nullptr;   // static arrays: the ordinal index type

    std::vector<TRecordField> Fields;
    std::unique_ptr<TSignature> Signature; // procedural types
    std::unique_ptr<TInterfaceInfo> Interface;
    std::unique_ptr<TClassInfo> Class;

    uint64_t Size = 0; // bytes a value takes in script memory
    int Depth = 0;     // nesting of records and arrays

    bool IsOrdinal() const;
    // The enumeration, integer, Char or Boolean a subrange restricts; the type itself otherwise.
    const TType* Base() const { return OrdinalBase ? OrdinalBase : this; }
    bool IsInteger() const { return Category == TTypeCategory::tcInteger; }
    bool IsFloat() const { return Category == TTypeCategory::tcFloat; }
    bool IsNumeric() const { return IsInteger() || IsFloat(); }
    bool IsString() const { return Category == TTypeCategory::tcString; }
    bool IsReference() const; // may be nil: interfaces, classes, dynamic arrays, procedural types
    uint64_t Count() const { return static_cast<uint64_t>(High - Low) + 1; } // ordinals
};

// The name a message uses: the declared name, or the type written out ("array of Single").
std::string TypeName(const TType* type);

// Interface method slots: IUnknown's three first, then each ancestor's methods, then its own.
int FirstOwnSlot(const TType* interfaceType);
int SlotCount(const TType* interfaceType);
bool InheritsFrom(const TType* type, const TType* ancestor); // interfaces and classes, self included

bool SameSignature(const TSignature& a, const TSignature& b);
std::string FormatSignature(std::string_view name, const TSignature& signature);

// Owns types. The built-in types live in the system unit's table (BuiltinTypes()).
class TTypeTable {
public:
    TType* Add(std::unique_ptr<TType> type);
    TType* Make(TTypeCategory category, std::string name = {});
    size_t Count() const { return m_types.size(); }

private:
    std::vector<std::unique_ptr<TType>> m_types;
};

struct TBuiltinTypes {
    const TType *Byte, *ShortInt, *SmallInt, *Word, *Integer, *Cardinal, *Int64, *Char, *Boolean;
    const TType *Single, *Double, *String, *WideString, *Variant, *Pointer, *Nil, *EmptySet, *Untyped;
    const TType *IUnknown, *TObject, *Exception;
    const TType* ConstArray; // "array of const": the Variants of [a, 'x']
    const TType* Error; // what a wrong expression has, so one fault gives one message
};
const TBuiltinTypes& BuiltinTypes();

// Create(Msg) and Message: what every exception class offers scripts.
std::vector<TClassMember> ExceptionClassMembers();

// Size and nesting of a composite type from its parts, with the size saturating on overflow.
void ComputeLayout(TType& type);

} // namespace kestrova::pascal
