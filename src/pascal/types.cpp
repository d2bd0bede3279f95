/*
 * Supplies the operations of the type model and builds the built-in types that each script starts
 * from. Types refer to each other by raw pointer while a TTypeTable owns them, so equality of
 * types is equality of pointers throughout. ComputeLayout and the slot functions work upwards from
 * parts or parents that must already be filled in. The built-in table is made once, on the first
 * call of BuiltinTypes(), and its construction order matters because later entries point at
 * earlier ones.
 */
#include "pascal/types.h"

#include <algorithm>
#include <limits>

namespace kestrova::pascal {

// Counts parameters without a default wherever they stand, so (A; B = 1; C = 2) gives 1. It
// doesn't check that the defaults come last.
size_t TSignature::RequiredCount() const {
    size_t count = 0;
    for (const auto& param : Params)
        if (!param.Default) ++count;
    return count;
}

bool TType::IsOrdinal() const {
    switch (Category) {
    case TTypeCategory::tcInteger:
    case TTypeCategory::tcChar:
    case TTypeCategory::tcBoolean:
    case TTypeCategory::tcEnum: return true;
    default: return false;
    }
}

bool TType::IsReference() const {
    switch (Category) {
    case TTypeCategory::tcInterface:
    case TTypeCategory::tcClass:
    case TTypeCategory::tcDynArray:
    case TTypeCategory::tcProcedural:
    case TTypeCategory::tcPointer:
    case TTypeCategory::tcNil: return true;
    default: return false;
    }
}

namespace {

// Written-out names stop at this depth: a type nested a thousand levels is named by its start.
constexpr int kTypeNameDepth = 8;

// A declared name wins over the structure, which also ends the recursion at the first named type.
// The outermost type has depth 0, so depths 0 to 8 are written out and the next unnamed one
// becomes "...".
std::string DescribeType(const TType* type, int depth) {
    if (!type) return "untyped";
    if (!type->Name.empty()) return type->Name;
    if (depth > kTypeNameDepth) return "...";
    switch (type->Category) {
    case TTypeCategory::tcSet: return type->Element ? "set of " + DescribeType(type->Element, depth + 1) : "empty set";
    case TTypeCategory::tcDynArray: return "array of " + DescribeType(type->Element, depth + 1);
    // Index must be set for a static array. An Index of 1..10 and an Element of Byte give
    // "array[1..10] of Byte".
    case TTypeCategory::tcStaticArray:
        return "array[" + std::to_string(type->Index->Low) + ".." + std::to_string(type->Index->High) + "] of " +
               DescribeType(type->Element, depth + 1);
    case TTypeCategory::tcRecord: return "record";
    case TTypeCategory::tcProcedural:
        return type->Signature && type->Signature->Result ? "function" : "procedure";
    case TTypeCategory::tcEnum:
    case TTypeCategory::tcInteger:
    case TTypeCategory::tcChar:
    case TTypeCategory::tcBoolean:
        // Only a subrange has OrdinalBase, so an unnamed ordinal with it is written as its bounds,
        // and one without it is an enumeration written in place.
        if (type->OrdinalBase)
            return std::to_string(type->Low) + ".." + std::to_string(type->High);
        return "enumeration";
    default: return "type";
    }
}

} // namespace

std::string TypeName(const TType* type) {
    return DescribeType(type, 0);
}

// The slot number of the interface's first own method, summed over its ancestors. The root counts
// as kUnknownSlots and not by its Methods. With IB under IA under IUnknown and two methods in IA,
// IB starts at 2 + 3 = 5; IUnknown itself starts at 0.
int FirstOwnSlot(const TType* interfaceType) {
    // Parent chains are checked for cycles when a unit registers them; the cap only keeps a
    // broken table from looping.
    int slots = 0;
    int guard = 0;
    for (const TType* parent = interfaceType->Interface->Parent; parent && guard < 100000;
         parent = parent->Interface->Parent, ++guard)
        slots += parent->Interface->Parent ? static_cast<int>(parent->Interface->Methods.size())
                                           : TInterfaceInfo::kUnknownSlots;
    return interfaceType->Interface->Parent ? slots : 0;
}

// One past the last slot in use. An interface starting at 5 with four methods of its own gives 9.
// The root needs its own case because the built-in IUnknown has an empty Methods list.
int SlotCount(const TType* interfaceType) {
    if (!interfaceType->Interface->Parent) return TInterfaceInfo::kUnknownSlots;
    return FirstOwnSlot(interfaceType) + static_cast<int>(interfaceType->Interface->Methods.size());
}

// Compares by pointer while climbing, so a type inherits from itself and a null type from nothing.
// AddInterface relies on the self case to refuse an interface as its own parent.
bool InheritsFrom(const TType* type, const TType* ancestor) {
    int guard = 0;
    while (type && guard++ < 100000) {
        if (type == ancestor) return true;
        if (type->Interface) type = type->Interface->Parent;
        else if (type->Class) type = type->Class->Parent;
        else return false;
    }
    return false;
}

// Only result, parameter types and modes count, by pointer. Parameter names, defaults and OfObject
// are ignored, so two headings that differ just in those are the same signature.
bool SameSignature(const TSignature& a, const TSignature& b) {
    if (a.Result != b.Result || a.Params.size() != b.Params.size()) return false;
    for (size_t i = 0; i < a.Params.size(); ++i)
        if (a.Params[i].Type != b.Params[i].Type || a.Params[i].Mode != b.Params[i].Mode) return false;
    return true;
}

std::string FormatSignature(std::string_view name, const TSignature& signature) {
    // Indexed by the numeric value of TParamMode, so the order of the words has to follow the
    // order of that enum.
    static constexpr const char* kModeWords[] = {"", "const ", "var ", "out "};
    std::string out = signature.Result ? "function " : "procedure ";
    out += name;
    if (!signature.Params.empty()) {
        out += "(";
        for (size_t i = 0; i < signature.Params.size(); ++i) {
            const TParam& param = signature.Params[i];
            if (i) out += "; ";
            out += kModeWords[static_cast<int>(param.Mode)] + param.Name;
            if (param.Type) out += ": " + TypeName(param.Type);
        }
        out += ")";
    }
    if (signature.Result) out += ": " + TypeName(signature.Result);
    return out;
}

// The returned pointer stays valid while the table grows, because the vector moves only the
// unique_ptrs and not the types they own.
TType* TTypeTable::Add(std::unique_ptr<TType> type) {
    m_types.push_back(std::move(type));
    return m_types.back().get();
}

TType* TTypeTable::Make(TTypeCategory category, std::string name) {
    auto type = std::make_unique<TType>();
    type->Category = category;
    type->Name = std::move(name);
    return Add(std::move(type));
}

namespace {

// The division tests for overflow before the multiplication could wrap, and the zero test keeps it
// from dividing by zero.
uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
    return a * b;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

// The element and field types must have their Size and Depth already. Fields are packed without
// padding: a Byte followed by an Integer gets offsets 0 and 1 and a record size of 5. An array of
// ten Integers takes 40 bytes at depth 1. Categories not handled here keep the size they were
// given.
void ComputeLayout(TType& type) {
    switch (type.Category) {
    case TTypeCategory::tcStaticArray:
        type.Size = SaturatingMul(type.Index->Count(), type.Element->Size);
        type.Depth = type.Element->Depth + 1;
        break;
    case TTypeCategory::tcDynArray:
        type.Size = 8;
        type.Depth = type.Element ? type.Element->Depth + 1 : 1;
        break;
    case TTypeCategory::tcRecord: {
        uint64_t offset = 0;
        int depth = 0;
        for (auto& field : type.Fields) {
            field.Offset = offset;
            offset = SaturatingAdd(offset, field.Type->Size);
            depth = std::max(depth, field.Type->Depth);
        }
        type.Size = offset;
        type.Depth = depth + 1;
        break;
    }
    case TTypeCategory::tcSet: type.Size = 32; break;
    default: break;
    }
}

namespace {

// What scripts use of an exception: raise E.Create('text'), and E.Message and E.ClassName in a
// handler.
std::vector<TClassMember> ExceptionMembers(const TType* stringType, const TType* constArray) {
    TClassMember create;
    create.Kind = TClassMemberKind::cmConstructor;
    create.Name = "Create";
    create.Signature.Params.push_back(TParam{"Msg", TParamMode::pmConst, stringType, std::nullopt});
    // CreateFmt(Msg, Args): the message as Format makes it.
    TClassMember createFmt;
    createFmt.Kind = TClassMemberKind::cmConstructor;
    createFmt.Name = "CreateFmt";
    createFmt.Signature.Params.push_back(TParam{"Msg", TParamMode::pmConst, stringType, std::nullopt});
    createFmt.Signature.Params.push_back(TParam{"Args", TParamMode::pmConst, constArray, std::nullopt});
    TClassMember message;
    message.Kind = TClassMemberKind::cmProperty;
    message.Name = "Message";
    message.Type = stringType;
    TClassMember className;
    className.Kind = TClassMemberKind::cmMethod;
    className.Name = "ClassName";
    className.Signature.Result = stringType;
    return {std::move(create), std::move(createFmt), std::move(message), std::move(className)};
}

// Owns the built-in types and the struct of pointers to them. Both live in one object, so the
// pointers last exactly as long as the types.
struct TBuiltinTable {
    TTypeTable Table;
    TBuiltinTypes Types{};

    TType* Ordinal(TTypeCategory category, const char* name, int64_t low, int64_t high, uint64_t size) {
        TType* type = Table.Make(category, name);
        type->Low = low;
        type->High = high;
        type->Size = size;
        return type;
    }
    TType* Sized(TTypeCategory category, const char* name, uint64_t size) {
        TType* type = Table.Make(category, name);
        type->Size = size;
        return type;
    }

    TBuiltinTable() {
        using C = TTypeCategory;
        Types.Byte = Ordinal(C::tcInteger, "Byte", 0, 255, 1);
        Types.ShortInt = Ordinal(C::tcInteger, "ShortInt", -128, 127, 1);
        Types.SmallInt = Ordinal(C::tcInteger, "SmallInt", -32768, 32767, 2);
        Types.Word = Ordinal(C::tcInteger, "Word", 0, 65535, 2);
        Types.Integer = Ordinal(C::tcInteger, "Integer", std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max(), 4);
        Types.Cardinal = Ordinal(C::tcInteger, "Cardinal", 0, std::numeric_limits<uint32_t>::max(), 4);
        Types.Int64 = Ordinal(C::tcInteger, "Int64", std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), 8);
        Types.Char = Ordinal(C::tcChar, "Char", 0, 255, 1);
        TType* boolean = Ordinal(C::tcBoolean, "Boolean", 0, 1, 1);
        // The position in the list is the ordinal value: False is 0 and True is 1.
        boolean->EnumNames = {"False", "True"};
        Types.Boolean = boolean;
        TType* single = Sized(C::tcFloat, "Single", 4);
        single->Float = TFloatKind::fkSingle;
        Types.Single = single;
        // Double sets no Float because fkDouble is the default of TType; only Single has to change
        // it. String and WideString differ in the same way.
        Types.Double = Sized(C::tcFloat, "Double", 8);
        Types.String = Sized(C::tcString, "string", 8);
        TType* wide = Sized(C::tcString, "WideString", 8);
        wide->String = TStringKind::skWide;
        Types.WideString = wide;
        Types.Variant = Sized(C::tcVariant, "Variant", 16);
        Types.Pointer = Sized(C::tcPointer, "Pointer", 8);
        Types.Nil = Sized(C::tcNil, "nil", 8);
        // The empty name and the null Element together make DescribeType answer "empty set".
        Types.EmptySet = Sized(C::tcSet, "", 32);
        Types.Untyped = Sized(C::tcUntyped, "untyped", 0);
        // Shares its category and size with Untyped, so it has to be recognised by its pointer, as
        // AddType does.
        Types.Error = Sized(C::tcUntyped, "<error>", 0);

        TType* unknown = Sized(C::tcInterface, "IUnknown", 8);
        unknown->Interface = std::make_unique<TInterfaceInfo>();
        unknown->Interface->Guid = "{00000000-0000-0000-C000-000000000046}";
        Types.IUnknown = unknown;

        TType* object = Sized(C::tcClass, "TObject", 8);
        object->Class = std::make_unique<TClassInfo>();
        TClassMember free;
        free.Name = "Free";
        object->Class->Members.push_back(std::move(free));
        TClassMember className;
        className.Name = "ClassName";
        className.Signature.Result = Types.String;
        object->Class->Members.push_back(std::move(className));
        Types.TObject = object;
        TType* exception = Sized(C::tcClass, "Exception", 8);
        exception->Class = std::make_unique<TClassInfo>();
        exception->Class->Parent = object;
        TType* constArray = Sized(C::tcDynArray, "array of const", 8);
        constArray->Element = Types.Variant;
        Types.ConstArray = constArray;
        // The two types are passed in because BuiltinTypes() is still being initialised here, and
        // calling it would enter its static a second time. String and ConstArray must therefore be
        // set before this line.
        exception->Class->Members = ExceptionMembers(Types.String, Types.ConstArray);
        Types.Exception = exception;
    }
};

} // namespace

// The function-local static is built on the first call, even with several threads, and the same
// pointers are handed out from then on.
const TBuiltinTypes& BuiltinTypes() {
    static const TBuiltinTable table;
    return table.Types;
}

std::vector<TClassMember> ExceptionClassMembers() {
    return ExceptionMembers(BuiltinTypes().String, BuiltinTypes().ConstArray);
}

} // namespace kestrova::pascal
