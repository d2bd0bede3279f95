// Variants of the machine: a counted box with the value's kind. Conversions go the way Pascal's
// Variants go (a number from its text, text from a number, True as -1), without the machine's
// locale: numbers are read and written with '.' whatever the program set.

#include "pascal/vm.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace kestrova::pascal {

namespace {

// A null pointer reads as the empty string. The view is valid only while the string is referenced.
std::string_view VarText(const TSlot& slot) {
    const auto* rep = static_cast<const TStrRep*>(slot.P);
    return rep ? std::string_view(rep->Data, static_cast<size_t>(rep->Len)) : std::string_view();
}

// Strips blanks and tabs at both ends by narrowing the view, so nothing is copied and the result
// depends on the caller's buffer.
std::string_view VarTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Decimal or $hex, with a sign, in 64 bits.
bool VarParseInt(std::string_view text, int64_t& value) {
    // The sign comes before the '$'. On failure value is left untouched, and text left over after
    // the digits counts as failure.
    text = VarTrimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    // A minus allows one more than a plus: 9223372036854775808 is valid only as a negative number.
    if (magnitude > (negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX)))
        return false;
    // Negating the unsigned magnitude turns 2^63 into INT64_MIN without signed overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

} // namespace

bool PascalParseFloat(std::string_view text, double& value) {
    text = VarTrimmed(text);
    // from_chars does not accept a leading '+', so it is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, and the isfinite test refuses "inf" and "nan", which
    // from_chars reads. value may already have been written when the answer is false, as with
    // "12x".
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string PascalFloatText(double value, int digits) {
    char buffer[64];
    // The general form chooses between plain and exponent notation by the size of the number and
    // drops trailing zeros. The rest of the function only reshapes the exponent.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, error == std::errc() ? end : buffer);
    const size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
        exponent.erase(0, 1);
    // Leading zeros go but the last digit stays: "1e+20" becomes 1E20 and "1.5e-07" becomes
    // 1.5E-7.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

namespace {

// These names are used in the conversion error that FromVariant raises.
const char* VarKindName(TVarKind kind) {
    switch (kind) {
    case TVarKind::vkEmpty:
        return "Empty";
    case TVarKind::vkInt:
        return "Int64";
    case TVarKind::vkFloat:
        return "Double";
    case TVarKind::vkString:
        return "String";
    case TVarKind::vkBool:
        return "Boolean";
    case TVarKind::vkIntf:
        return "Unknown";
    case TVarKind::vkChar:
        return "Char";
    }
    return "?";
}

inline const TVarRep* VarOf(const TSlot& slot) {
    return static_cast<const TVarRep*>(slot.P);
}

// A slot without a box counts as vkEmpty, so callers can switch on the kind without testing the
// pointer first.
inline TVarKind VarKindOf(const TSlot& slot) {
    const TVarRep* rep = VarOf(slot);
    return rep ? rep->Kind : TVarKind::vkEmpty;
}

} // namespace

// Takes over the reference held in value. If the allocation fails, a string or interface is
// released here, so callers must not release it again.
TVarRep* TVm::NewVariant(TVarKind kind, TSlot value) {
    void* memory = nullptr;
    try {
        memory = Allocate(sizeof(TVarRep));
    } catch (...) {
        if (kind == TVarKind::vkString || kind == TVarKind::vkIntf)
            Release(value);
        throw;
    }
    // Allocate returns raw memory, so the box is built in place. Its count starts at 1, which is
    // the reference the caller stores in a slot.
    return new (memory) TVarRep{TRcHeader{1, TRcKind::rkVariant, sizeof(TVarRep)}, kind, value};
}

void TVm::ToVariant(TSlot& dst, const TSlot& src, TVarKind kind) {
    TSlot value = src;
    TVarRep* rep = nullptr;
    switch (kind) {
    case TVarKind::vkString:
    case TVarKind::vkIntf:
        if (!src.P && kind == TVarKind::vkIntf)
            break; // a nil interface is Unassigned
        // The box needs a reference of its own beside the source's. It is counted before
        // NewVariant, which drops it again on failure. An empty string still gets a box, unlike a
        // nil interface.
        if (src.P)
            ++static_cast<TRcHeader*>(src.P)->Ref;
        rep = NewVariant(kind, value);
        break;
    case TVarKind::vkChar: {
        // A character is boxed as a string of length 1, which is why FromVariant looks for such a
        // string when a Char is wanted.
        TStrRep* text = NewString(1);
        text->Data[0] = static_cast<char>(src.I);
        value.P = text;
        rep = NewVariant(TVarKind::vkString, value);
        break;
    }
    case TVarKind::vkEmpty:
        break;
    default:
        rep = NewVariant(kind, value);
        break;
    }
    // The old value goes last, so dst is unchanged if building the box throws, and src may be a
    // value that dst keeps alive.
    Release(dst);
    dst.P = rep;
}

// low and high apply when the target is vkInt, and typeName only alters the error text. String and
// interface targets release what dst held, so it must be valid on entry; the numeric ones
// overwrite it.
void TVm::FromVariant(TSlot& dst, const TSlot& src, TVarKind kind, int64_t low, int64_t high,
                      const std::string* typeName) {
    const TVarRep* rep = VarOf(src);
    const TVarKind from = rep ? rep->Kind : TVarKind::vkEmpty;
    // Relies on Raise not returning: the code after these calls reads the box as if the check had
    // passed.
    auto cannot = [&]() {
        Raise(m_program.EConvertError, std::string("Could not convert variant of type (") +
                                           VarKindName(from) + ") into type (" +
                                           (typeName ? *typeName : VarKindName(kind)) + ")");
    };
    switch (kind) {
    case TVarKind::vkInt:
    case TVarKind::vkBool: {
        int64_t value = 0;
        double real = 0;
        switch (from) {
        case TVarKind::vkEmpty:
            break;
        case TVarKind::vkInt:
            value = rep->Value.I;
            break;
        case TVarKind::vkBool:
            // True counts as -1 in arithmetic. A Boolean target turns it back into 1 further down.
            value = rep->Value.I ? -1 : 0;
            break;
        case TVarKind::vkFloat:
            real = rep->Value.F;
            if (kind == TVarKind::vkBool) {
                // Tested against zero without rounding, so 0.4 is True.
                value = real != 0;
                break;
            }
            // 9.2e18 lies just under 2^63, so the cast below cannot overflow, and NaN is refused
            // here too.
            if (!std::isfinite(real) || std::fabs(real) >= 9.2e18)
                Raise(m_program.ERangeError, "Range check error");
            value = static_cast<int64_t>(std::nearbyint(real)); // halves to even
            break;
        case TVarKind::vkString: {
            const std::string_view text = VarText(rep->Value);
            if (kind == TVarKind::vkBool) {
                const std::string_view word = VarTrimmed(text);
                // The length is checked first because the view has no terminator and strncasecmp
                // would otherwise read past it.
                if (word.size() == 4 && strncasecmp(word.data(), "true", 4) == 0) {
                    value = 1;
                    break;
                }
                if (word.size() == 5 && strncasecmp(word.data(), "false", 5) == 0)
                    break;
            }
            // The integer reading comes first to keep 64 bits exact: "9007199254740993" would lose
            // its last digit through a double. Texts such as "1e3" fail here and are read as
            // floats, giving 1000.
            if (VarParseInt(text, value))
                break;
            if (!PascalParseFloat(text, real) || std::fabs(real) >= 9.2e18)
                cannot();
            value = kind == TVarKind::vkBool ? real != 0 : static_cast<int64_t>(std::nearbyint(real));
            break;
        }
        default:
            cannot();
        }
        if (kind == TVarKind::vkBool) {
            dst.I = value != 0;
            return;
        }
        // The caller's bounds are checked on the final value, after rounding or parsing, and dst
        // is written only if they hold.
        if (value < low || value > high)
            Raise(m_program.ERangeError, "Range check error");
        dst.I = value;
        return;
    }
    case TVarKind::vkChar: {
        const std::string_view text = from == TVarKind::vkString ? VarText(rep->Value) : "";
        // Unassigned and strings of any length but 1 are refused, so text[0] below exists.
        if (from != TVarKind::vkString || text.size() != 1)
            cannot();
        // The cast through unsigned char keeps codes above 127 positive where char is signed.
        dst.I = static_cast<unsigned char>(text[0]);
        return;
    }
    case TVarKind::vkFloat: {
        double value = 0;
        switch (from) {
        case TVarKind::vkEmpty:
            break;
        case TVarKind::vkInt:
            value = static_cast<double>(rep->Value.I);
            break;
        case TVarKind::vkBool:
            value = rep->Value.I ? -1 : 0;
            break;
        case TVarKind::vkFloat:
            value = rep->Value.F;
            break;
        case TVarKind::vkString:
            if (!PascalParseFloat(VarText(rep->Value), value))
                cannot();
            break;
        default:
            cannot();
        }
        dst.F = value;
        return;
    }
    case TVarKind::vkString: {
        if (from == TVarKind::vkString) {
            void* p = rep->Value.P;
            // The string is shared, not copied. The reference is added before dst is released,
            // because dst may hold this same string as its last owner.
            if (p)
                ++static_cast<TRcHeader*>(p)->Ref;
            Release(dst);
            dst.P = p;
            return;
        }
        std::string text;
        switch (from) {
        case TVarKind::vkEmpty:
            break;
        case TVarKind::vkInt:
            text = std::to_string(rep->Value.I);
            break;
        case TVarKind::vkBool:
            text = rep->Value.I ? "True" : "False";
            break;
        case TVarKind::vkFloat:
            text = PascalFloatText(rep->Value.F);
            break;
        default:
            cannot();
        }
        // An empty text stays a null pointer, the form VarText reads as empty. dst is released
        // once the new string exists.
        TStrRep* made = nullptr;
        if (!text.empty()) {
            made = NewString(static_cast<int64_t>(text.size()));
            std::memcpy(made->Data, text.data(), text.size());
        }
        Release(dst);
        dst.P = made;
        return;
    }
    case TVarKind::vkIntf: {
        if (from != TVarKind::vkEmpty && from != TVarKind::vkIntf)
            cannot();
        // Unassigned gives a nil interface, the reverse of ToVariant, which turns nil into
        // Unassigned.
        void* p = from == TVarKind::vkIntf ? rep->Value.P : nullptr;
        if (p)
            ++static_cast<TRcHeader*>(p)->Ref;
        Release(dst);
        dst.P = p;
        return;
    }
    case TVarKind::vkEmpty:
        break;
    }
    cannot();
}

// A comparison writes 0 or 1 straight into dst.I without releasing dst, while the other operations
// store a new box there and release the old one. The caller must supply a slot of the matching
// sort.
void TVm::VariantBinary(TSlot& dst, const TSlot& a, const TSlot& b, int op) {
    const auto binary = static_cast<TBinaryOp>(op);
    const TVarKind ka = VarKindOf(a), kb = VarKindOf(b);
    const bool relational = binary == TBinaryOp::boEqual || binary == TBinaryOp::boNotEqual ||
                            binary == TBinaryOp::boLess || binary == TBinaryOp::boLessEqual ||
                            binary == TBinaryOp::boGreater || binary == TBinaryOp::boGreaterEqual;
    auto textual = [](TVarKind k) { return k == TVarKind::vkString || k == TVarKind::vkEmpty; };
    // Text rules need at least one string, with the other side a string or Unassigned, which
    // counts as "". A string beside a number goes the numeric way, so "10" is greater than 9.
    const bool strings = (ka == TVarKind::vkString || kb == TVarKind::vkString) && textual(ka) &&
                         textual(kb);
    auto relation = [&](int c) -> int64_t {
        switch (binary) {
        case TBinaryOp::boEqual:
            return c == 0;
        case TBinaryOp::boNotEqual:
            return c != 0;
        case TBinaryOp::boLess:
            return c < 0;
        case TBinaryOp::boLessEqual:
            return c <= 0;
        case TBinaryOp::boGreater:
            return c > 0;
        default:
            return c >= 0;
        }
    };
    if (relational) {
        int c = 0;
        if (ka == TVarKind::vkEmpty && kb == TVarKind::vkEmpty) {
            c = 0;
        } else if (ka == TVarKind::vkIntf || kb == TVarKind::vkIntf) {
            // Interfaces have no order, so anything but equality raises an error.
            if (binary != TBinaryOp::boEqual && binary != TBinaryOp::boNotEqual)
                Raise(BuiltinTypes().Exception, "Invalid variant operation");
            const auto* ia = ka == TVarKind::vkIntf ? static_cast<const TIntfRep*>(VarOf(a)->Value.P) : nullptr;
            const auto* ib = kb == TVarKind::vkIntf ? static_cast<const TIntfRep*>(VarOf(b)->Value.P) : nullptr;
            // Two boxes are equal when they hold the same reference, even if they are separate
            // objects. A side that is no interface stays null here, so a number beside a live
            // interface is simply unequal.
            c = (ia == ib || (ia && ib && ia->Ref == ib->Ref)) ? 0 : 1;
        } else if (strings) {
            const std::string_view sa = ka == TVarKind::vkString ? VarText(VarOf(a)->Value) : "";
            const std::string_view sb = kb == TVarKind::vkString ? VarText(VarOf(b)->Value) : "";
            // Compared byte by byte with case significant; a prefix sorts before the longer text.
            c = sa.compare(sb);
        } else if (ka == TVarKind::vkFloat || kb == TVarKind::vkFloat) {
            // One float is enough to compare both sides as doubles. The zeros passed as bounds
            // have no effect for a float target.
            TSlot x, y;
            FromVariant(x, a, TVarKind::vkFloat, 0, 0);
            FromVariant(y, b, TVarKind::vkFloat, 0, 0);
            c = x.F < y.F ? -1 : x.F > y.F ? 1 : 0;
        } else {
            // Integers, Booleans and numeric strings meet here as 64-bit values, with True
            // counting as -1.
            TSlot x, y;
            FromVariant(x, a, TVarKind::vkInt, INT64_MIN, INT64_MAX);
            FromVariant(y, b, TVarKind::vkInt, INT64_MIN, INT64_MAX);
            c = x.I < y.I ? -1 : x.I > y.I ? 1 : 0;
        }
        dst.I = relation(c);
        return;
    }
    TSlot value;
    TVarKind kind = TVarKind::vkInt;
    // "2" + "3" is joined to "23", but "2" + 3 is not a pair of texts and is added to 5 further
    // down.
    if (binary == TBinaryOp::boAdd && strings) {
        const std::string_view sa = ka == TVarKind::vkString ? VarText(VarOf(a)->Value) : "";
        const std::string_view sb = kb == TVarKind::vkString ? VarText(VarOf(b)->Value) : "";
        TStrRep* text = nullptr;
        // Joining two empty texts leaves the pointer null. The views borrow from a and b, which is
        // fine even if dst is one of them, since dst is released only at the end.
        if (sa.size() + sb.size()) {
            text = NewString(static_cast<int64_t>(sa.size() + sb.size()));
            std::memcpy(text->Data, sa.data(), sa.size());
            std::memcpy(text->Data + sa.size(), sb.data(), sb.size());
        }
        value.P = text;
        kind = TVarKind::vkString;
    } else if ((binary == TBinaryOp::boAnd || binary == TBinaryOp::boOr ||
                binary == TBinaryOp::boXor) &&
               ka == TVarKind::vkBool && kb == TVarKind::vkBool) {
        // Two Booleans are combined logically and stay Boolean. If one side is an integer, the
        // bitwise branch below is taken, with True as -1, all bits set.
        const bool x = VarOf(a)->Value.I != 0, y = VarOf(b)->Value.I != 0;
        value.I = binary == TBinaryOp::boAnd ? x && y : binary == TBinaryOp::boOr ? x || y : x != y;
        kind = TVarKind::vkBool;
    } else if (binary == TBinaryOp::boDivide ||
               ((ka == TVarKind::vkFloat || kb == TVarKind::vkFloat) &&
                (binary == TBinaryOp::boAdd || binary == TBinaryOp::boSubtract ||
                 binary == TBinaryOp::boMultiply))) {
        TSlot x, y;
        FromVariant(x, a, TVarKind::vkFloat, 0, 0);
        FromVariant(y, b, TVarKind::vkFloat, 0, 0);
        switch (binary) {
        case TBinaryOp::boAdd:
            value.F = x.F + y.F;
            break;
        case TBinaryOp::boSubtract:
            value.F = x.F - y.F;
            break;
        case TBinaryOp::boMultiply:
            value.F = x.F * y.F;
            break;
        default:
            value.F = x.F / y.F;
            break;
        }
        kind = TVarKind::vkFloat;
    } else {
        TSlot x, y;
        FromVariant(x, a, TVarKind::vkInt, INT64_MIN, INT64_MAX);
        FromVariant(y, b, TVarKind::vkInt, INT64_MIN, INT64_MAX);
        // Adding, subtracting and multiplying in unsigned makes an overflow wrap, so INT64_MAX + 1
        // gives INT64_MIN, where signed overflow would be undefined.
        const auto ux = static_cast<uint64_t>(x.I), uy = static_cast<uint64_t>(y.I);
        switch (binary) {
        case TBinaryOp::boAdd:
            value.I = static_cast<int64_t>(ux + uy);
            break;
        case TBinaryOp::boSubtract:
            value.I = static_cast<int64_t>(ux - uy);
            break;
        case TBinaryOp::boMultiply:
            value.I = static_cast<int64_t>(ux * uy);
            break;
        case TBinaryOp::boIntDiv:
        case TBinaryOp::boMod:
            if (y.I == 0)
                Raise(m_program.EDivByZero, "Division by zero");
            // INT64_MIN divided by -1 does not fit and is undefined in C++, for the remainder as
            // well. Negating in unsigned wraps instead. Other divisors truncate toward zero: -7
            // div 2 is -3 and -7 mod 2 is -1.
            if (y.I == -1)
                value.I = binary == TBinaryOp::boMod ? 0 : static_cast<int64_t>(0 - ux);
            else
                value.I = binary == TBinaryOp::boMod ? x.I % y.I : x.I / y.I;
            break;
        case TBinaryOp::boAnd:
            value.I = x.I & y.I;
            break;
        case TBinaryOp::boOr:
            value.I = x.I | y.I;
            break;
        case TBinaryOp::boXor:
            value.I = x.I ^ y.I;
            break;
        case TBinaryOp::boShl:
            // The mask keeps the count within 0 to 63, since a larger shift is undefined; 65
            // shifts by 1.
            value.I = static_cast<int64_t>(ux << (uy & 63));
            break;
        case TBinaryOp::boShr:
            // Shifting the unsigned value brings in zeros, so -1 shr 60 is 15.
            value.I = static_cast<int64_t>(ux >> (uy & 63));
            break;
        default:
            Raise(BuiltinTypes().Exception, "Invalid variant operation");
        }
    }
    // Operands are read and the box is made before dst is released, so dst may be a or b. A joined
    // string passes its reference to the box.
    TVarRep* rep = NewVariant(kind, value);
    Release(dst);
    dst.P = rep;
}

// An op other than uoNot is treated as negation. dst may be the operand itself, since it is
// released after the result is boxed.
void TVm::VariantUnary(TSlot& dst, const TSlot& a, int op) {
    const TVarKind kind = VarKindOf(a);
    TSlot value;
    TVarKind result = TVarKind::vkInt;
    if (static_cast<TUnaryOp>(op) == TUnaryOp::uoNot) {
        if (kind == TVarKind::vkBool) {
            // A Boolean is inverted logically and stays Boolean. Other kinds go through a 64-bit
            // integer with its bits flipped, so not 5 is -6.
            value.I = VarOf(a)->Value.I ? 0 : 1;
            result = TVarKind::vkBool;
        } else {
            FromVariant(value, a, TVarKind::vkInt, INT64_MIN, INT64_MAX);
            value.I = ~value.I;
        }
    } else if (kind == TVarKind::vkFloat) {
        value.F = -VarOf(a)->Value.F;
        result = TVarKind::vkFloat;
    } else {
        FromVariant(value, a, TVarKind::vkInt, INT64_MIN, INT64_MAX);
        // Unsigned negation lets INT64_MIN wrap to itself. A Boolean arrives here as -1, so
        // negating True gives 1.
        value.I = static_cast<int64_t>(0 - static_cast<uint64_t>(value.I));
    }
    TVarRep* rep = NewVariant(result, value);
    Release(dst);
    dst.P = rep;
}

// Hands a variant out as a value independent of the slot: text is copied, and Unassigned becomes
// monostate.
TConstValue TVm::VariantValue(const TSlot& slot) {
    const TVarRep* rep = VarOf(slot);
    if (!rep)
        return std::monostate{};
    switch (rep->Kind) {
    case TVarKind::vkInt:
    case TVarKind::vkBool:
        // A Boolean leaves as its stored integer, so passing it back through SetVariant makes it
        // an Int64 variant.
        return rep->Value.I;
    case TVarKind::vkFloat:
        return rep->Value.F;
    case TVarKind::vkString:
        return std::string(VarText(rep->Value));
    case TVarKind::vkIntf: {
        const auto* box = static_cast<const TIntfRep*>(rep->Value.P);
        return box ? box->Ref : THostRef();
    }
    default:
        return std::monostate{};
    }
}

void TVm::SetVariant(TSlot& slot, const TConstValue& value) {
    TVarRep* rep = nullptr;
    TSlot inner;
    // SetString below is handed this slot as an existing one, so it must start out null.
    inner.I = 0;
    if (const auto* i = std::get_if<int64_t>(&value)) {
        inner.I = *i;
        rep = NewVariant(TVarKind::vkInt, inner);
    } else if (const auto* d = std::get_if<double>(&value)) {
        inner.F = *d;
        rep = NewVariant(TVarKind::vkFloat, inner);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        SetString(inner, *text);
        // The box takes over the new string's reference, so inner is not released here.
        rep = NewVariant(TVarKind::vkString, inner);
    } else if (const auto* ref = std::get_if<THostRef>(&value); ref && *ref) {
        inner.P = NewInterface(*ref);
        rep = NewVariant(TVarKind::vkIntf, inner);
    }
    // monostate and an empty host reference leave rep null, which stores Unassigned. The old box
    // is released after the new one exists, so a failure above leaves the slot as it was.
    Release(slot);
    slot.P = rep;
}

} // namespace kestrova::pascal
