#pragma once
// Routines and interface methods of the program registered with a C++ callback of their own (a
// thunk), so a host needs no dispatcher that switches on ids or slots. A thunk sees the call
// through TCallContext: the object it runs for, the arguments by position (var and out ones as
// storage it writes, given back to the script's variable when the thunk returns) and the result.

#include "pascal/host_ref.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrova::pascal {

class TVm;
struct TSignature;

// Bytes the library's objects hold for a script (a TStringList's lines), counted against the
// script's memory limit beside what the machine allocates. Shared: such an object may outlive
// the machine and still gives its bytes back.
struct TMemoryAccount {
    std::atomic<uint64_t> Used{0};
    void Refund(uint64_t bytes) { Used.fetch_sub(bytes, std::memory_order_relaxed); }
};

class TCallContext {
public:
    TCallContext(TVm& vm, const THostRef& self, const TSignature& signature, std::vector<TConstValue>& args,
                 TConstValue& result)
        : m_vm(vm), m_self(self), m_signature(signature), m_args(args), m_result(result) {}
    TCallContext(const TCallContext&) = delete;
    TCallContext& operator=(const TCallContext&) = delete;

    // The object an interface method was called on; for a routine, the owner it was registered
    // with (empty when none).
    const THostRef& Self() const { return m_self; }
    size_t ArgCount() const { return m_args.size(); }
    const TSignature& Signature() const { return m_signature; }

    // Argument i as T: int64_t or another integer type, bool, double, std::string, TSetBits
    // (a set), THostRef (an interface; empty for nil) or TConstValue itself. An integer reads as
    // a double; any other mismatch is the registration's fault (std::invalid_argument).
    template <class T> T Arg(size_t i) const;
    // The storage of var or out argument i as T (int64_t, double, std::string, TSetBits,
    // THostRef): what the thunk writes there is the variable's value when it returns.
    template <class T> T& ArgRef(size_t i);
    // The function's result; an integer for an ordinal (enumerations by ordinal), a string, a
    // double, a set, a THostRef.
    template <class T> void SetResult(T&& value);

    // A pause that ends at once when the script is asked to stop or runs out of time; then the
    // script stops at the call (the exception this throws must leave the thunk).
    void Wait(std::chrono::milliseconds duration);
    TVm& Vm() { return m_vm; }
    // Memory an object of the thunk's keeps for the script: Charge counts bytes more against the
    // script's limit (std::bad_alloc past it, which the script sees as "Out of memory");
    // CheckRoom only asks before a large temporary. Give bytes back with Account()->Refund.
    void Charge(uint64_t bytes);
    void CheckRoom(uint64_t bytes) const;
    std::shared_ptr<TMemoryAccount> Account() const;
    // The values of an "array of const" argument, each as the Variant holds it.
    const std::vector<TConstValue>& ArgArray(size_t i) const;

private:
    const TConstValue& At(size_t i) const;
    [[noreturn]] void Mismatch(size_t i, const char* wanted) const;
    TVm& m_vm;
    const THostRef& m_self;
    const TSignature& m_signature;
    std::vector<TConstValue>& m_args;
    TConstValue& m_result;
};

using THostThunk = std::function<void(TCallContext& context)>;

// What a routine or method registered with a thunk carries: the thunk and, for a routine bound to
// an object of the program, a reference that keeps the object alive as long as the unit.
struct THostBinding {
    THostThunk Thunk;
    THostRef Owner;
};

template <class T> T TCallContext::Arg(size_t i) const {
    const TConstValue& value = At(i);
    if constexpr (std::is_same_v<T, TConstValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const auto* v = std::get_if<int64_t>(&value))
            return *v != 0;
        Mismatch(i, "Boolean");
    } else if constexpr (std::is_integral_v<T>) {
        if (const auto* v = std::get_if<int64_t>(&value))
            return static_cast<T>(*v);
        Mismatch(i, "an ordinal");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const auto* v = std::get_if<double>(&value))
            return static_cast<T>(*v);
        if (const auto* v = std::get_if<int64_t>(&value))
            return static_cast<T>(*v);
        Mismatch(i, "a number");
    } else if constexpr (std::is_same_v<T, THostRef>) {
        if (const auto* v = std::get_if<THostRef>(&value))
            return *v;
        if (std::holds_alternative<std::monostate>(value))
            return THostRef();
        Mismatch(i, "an interface");
    } else {
        static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, TSetBits>,
                      "Arg<T>: an integer, bool, double, std::string, TSetBits, THostRef or TConstValue");
        if (const auto* v = std::get_if<T>(&value))
            return *v;
        Mismatch(i, std::is_same_v<T, std::string> ? "a string" : "a set");
    }
}

template <class T> T& TCallContext::ArgRef(size_t i) {
    static_assert(std::is_same_v<T, int64_t> || std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, TSetBits> || std::is_same_v<T, THostRef>,
                  "ArgRef<T>: int64_t, double, std::string, TSetBits or THostRef");
    At(i);
    TConstValue& value = m_args[i];
    if (auto* v = std::get_if<T>(&value))
        return *v;
    // An out argument, or nil of an interface, may come in empty.
    if (std::holds_alternative<std::monostate>(value))
        return value.emplace<T>();
    Mismatch(i, "this kind of variable");
}

template <class T> void TCallContext::SetResult(T&& value) {
    using TValue = std::decay_t<T>;
    if constexpr (std::is_same_v<TValue, bool>)
        m_result = int64_t{value ? 1 : 0};
    else if constexpr (std::is_integral_v<TValue> || std::is_enum_v<TValue>)
        m_result = static_cast<int64_t>(value);
    else if constexpr (std::is_floating_point_v<TValue>)
        m_result = static_cast<double>(value);
    else if constexpr (std::is_convertible_v<TValue, std::string> && !std::is_same_v<TValue, TConstValue>)
        m_result = std::string(std::forward<T>(value));
    else
        m_result = std::forward<T>(value);
}

} // namespace kestrova::pascal
