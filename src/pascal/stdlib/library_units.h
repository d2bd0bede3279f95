#pragma once
// The standard library's units, registered with TUnitBuilder like any host's units: the routines
// the machine carries out itself by their headings, the others with C++ callbacks of their own.
// Objects the library makes for a script (TStringList, the streams) are counted host objects
// whose bytes count against the script's memory limit.

#include "pascal/host_bridge.h"
#include "pascal/runtime_error.h"
#include "pascal/symbols.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace kestrova::pascal::stdlib {

// Routines of the system unit beyond the machine's own (Sin, Random, Sleep …).
void RegisterSystem(TUnitBuilder& builder);
void RegisterSysUtils(TUnitBuilder& builder);
void RegisterStrUtils(TUnitBuilder& builder);
void RegisterDateUtils(TUnitBuilder& builder);
void RegisterMath(TUnitBuilder& builder);
void RegisterClasses(TUnitBuilder& builder);

// Raises the library exception className (a class some library unit registers) at the call.
[[noreturn]] inline void RaiseLibraryError(const char* className, std::string message) {
    throw EPascalRuntimeError(className, std::move(message), TSourcePos{});
}

inline char LibraryUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// CompareStr (ignoreCase false) and CompareText (true) as Free Pascal answers them: the
// difference of the first bytes that differ (ASCII letters upper-cased for CompareText), else of
// the lengths.
inline int64_t CompareLibraryText(std::string_view a, std::string_view b, bool ignoreCase) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(ignoreCase ? LibraryUpper(a[i]) : a[i]);
        const auto y = static_cast<unsigned char>(ignoreCase ? LibraryUpper(b[i]) : b[i]);
        if (x != y)
            return static_cast<int64_t>(x) - static_cast<int64_t>(y);
    }
    return static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
}

// A library object: counted by the handles on it, and charged for the bytes it holds.
class TLibraryObject {
public:
    virtual ~TLibraryObject() {
        if (m_account)
            m_account->Refund(m_charged);
    }
    virtual const char* ClassName() const = 0;

    // Bytes held changes by delta; a growth past the script's memory limit throws std::bad_alloc
    // before anything changed.
    void Resize(TCallContext& context, int64_t delta) {
        if (!m_account)
            m_account = context.Account();
        if (delta > 0) {
            context.Charge(static_cast<uint64_t>(delta));
            m_charged += static_cast<uint64_t>(delta);
        } else if (delta < 0) {
            const uint64_t back = std::min<uint64_t>(m_charged, static_cast<uint64_t>(-delta));
            m_account->Refund(back);
            m_charged -= back;
        }
    }

    static const THostOps Ops;
    std::atomic<int> References{1};

private:
    std::shared_ptr<TMemoryAccount> m_account;
    uint64_t m_charged = 0;
};

// A new object with its first reference handed to the handle.
inline THostRef AdoptLibraryObject(TLibraryObject* object) {
    return THostRef::Adopt(object, &TLibraryObject::Ops);
}

// The object a method runs for, as T; one of another kind (a program's object handed in under a
// library class) raises EInvalidCast instead of being reinterpreted.
template <class T> T& LibrarySelf(TCallContext& context) {
    const THostRef& self = context.Self();
    T* object = self && self.Ops() == &TLibraryObject::Ops
                    ? dynamic_cast<T*>(static_cast<TLibraryObject*>(self.Object()))
                    : nullptr;
    if (!object)
        RaiseLibraryError("EInvalidCast", "Invalid type cast");
    return *object;
}

} // namespace kestrova::pascal::stdlib
