#pragma once
// An object of the program that a script holds through an interface: an opaque pointer and the
// table of operations its owner supplies. The handle owns one reference; copies take another, so
// the object lives while the script (or the host) keeps any handle to it.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kestrova::pascal {

struct TType;
struct TClassMember;
struct THostOps;

class THostRef {
public:
    THostRef() = default;
    // Takes over one reference the caller already holds.
    static THostRef Adopt(void* object, const THostOps* ops) { return THostRef(object, ops); }
    // Takes a reference of its own.
    static THostRef Retain(void* object, const THostOps* ops);

    THostRef(const THostRef& other);
    THostRef(THostRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_ops(std::exchange(other.m_ops, nullptr)) {}
    THostRef& operator=(THostRef other) noexcept {
        std::swap(m_object, other.m_object);
        std::swap(m_ops, other.m_ops);
        return *this;
    }
    ~THostRef();

    explicit operator bool() const { return m_object != nullptr; }
    void* Object() const { return m_object; }
    const THostOps* Ops() const { return m_ops; }
    // The same object (what "=" on two interface values compares).
    friend bool operator==(const THostRef& a, const THostRef& b) { return a.m_object == b.m_object; }

    std::string ClassName() const;
    // A reference to the object's interface of that GUID; empty when it has none.
    THostRef Query(std::string_view guid) const;

private:
    THostRef(void* object, const THostOps* ops) : m_object(object), m_ops(object ? ops : nullptr) {}
    void* m_object = nullptr;
    const THostOps* m_ops = nullptr;
};

// Sets hold ordinal values 0..255; bit i stands for the value i.
inline constexpr int kMaxSetMembers = 256;
using TSetBits = std::bitset<kMaxSetMembers>;

// A value known while compiling, or one passing between a script and the program. Ordinals
// (integers, Char, Boolean, enumerations) are int64_t; an interface value is a THostRef (empty
// for nil), which only the program hands in.
using TConstValue = std::variant<std::monostate, int64_t, double, std::string, TSetBits, THostRef>;

// What the owner of host objects supplies. Query must answer only an interface the object really
// implements (a checked cast on the C++ side), never a reinterpretation.
struct THostOps {
    void (*AddRef)(void* object) = nullptr;
    void (*Release)(void* object) = nullptr;
    THostRef (*Query)(void* object, std::string_view guid) = nullptr;
    std::string (*ClassName)(void* object) = nullptr;
    // The method at slot of the interface the script called it through (slots count IUnknown's
    // three and the ancestors' methods first, as the declaration gives them). Arguments come in
    // parameter order; var and out ones are written back from args. Throwing EPascalRuntimeError
    // raises that exception in the script; another std::exception raises Exception with its text.
    void (*Invoke)(void* object, const TType* interfaceType, int slot,
                   std::vector<TConstValue>& args, TConstValue& result) = nullptr;
    // An object of a host class: its method, or its property read (write false: value receives
    // it) or written (write true: value holds it); args are the method's arguments or the
    // property's indexes. classType is the class that declares the member. Throws as Invoke.
    void (*Member)(void* object, const TType* classType, const TClassMember& member, bool write,
                   std::vector<TConstValue>& args, TConstValue& value) = nullptr;
};

inline THostRef THostRef::Retain(void* object, const THostOps* ops) {
    if (object && ops && ops->AddRef)
        ops->AddRef(object);
    return THostRef(object, ops);
}

inline THostRef::THostRef(const THostRef& other) : m_object(other.m_object), m_ops(other.m_ops) {
    if (m_object && m_ops && m_ops->AddRef)
        m_ops->AddRef(m_object);
}

inline THostRef::~THostRef() {
    if (m_object && m_ops && m_ops->Release)
        m_ops->Release(m_object);
}

inline std::string THostRef::ClassName() const {
    return m_object && m_ops && m_ops->ClassName ? m_ops->ClassName(m_object) : std::string();
}

inline THostRef THostRef::Query(std::string_view guid) const {
    return m_object && m_ops && m_ops->Query ? m_ops->Query(m_object, guid) : THostRef();
}

} // namespace kestrova::pascal
