#pragma once
// The root of every interface, the intrusive smart pointer and "supports an interface".
//
// Interfaces are abstract classes deriving virtually from IInterface, so an object that
// implements several of them has one reference count. "Supports" is a dynamic_cast; the
// interface registry adds the lookup by GUID that factory categories and FindBy...(IID) need.

#include "core/guid.h"

#include <cstdint>
#include <utility>

namespace kestrova {

constexpr int32_t S_OK_RESULT = 0;
constexpr int32_t E_NOINTERFACE_RESULT = static_cast<int32_t>(0x80004002u);

class IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");

    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    // 0 and the interface pointer (counted) in oObject when supported, E_NOINTERFACE_RESULT otherwise.
    virtual int32_t QueryInterface(const TGUID& iid, IInterface** oObject);

protected:
    virtual ~IInterface() = default;
};

// Declares the interface's GUID inside its class body.
#define KESTROVA_INTERFACE(guidText) static constexpr ::kestrova::TGUID IID = ::kestrova::TGUID::Parse(guidText)

// Counted reference to an interface or object. Copying adds a reference; Adopt takes over one.
template <class T> class TRef {
public:
    TRef() = default;
    TRef(std::nullptr_t) {}
    TRef(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    TRef(const TRef& other) : TRef(other.m_p) {}
    TRef(TRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRef(const TRef<U>& other) : TRef(static_cast<T*>(other.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRef(TRef<U>&& other) noexcept : m_p(other.Detach()) {}
    ~TRef() { Reset(); }

    TRef& operator=(TRef other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over a reference the caller already owns (no AddRef).
    static TRef Adopt(T* p) {
        TRef r;
        r.m_p = p;
        return r;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    template <class U> bool operator==(const TRef<U>& o) const {
        return static_cast<const void*>(Identity()) == static_cast<const void*>(o.Identity());
    }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }

    // The object's root (IInterface) address, equal for all interfaces of one object.
    const IInterface* Identity() const { return m_p ? static_cast<const IInterface*>(m_p) : nullptr; }

private:
    T* m_p = nullptr;
};

// "Supports": the interface U of whatever p points to, or null.
template <class U, class T> TRef<U> Supports(const TRef<T>& p) {
    return TRef<U>(dynamic_cast<U*>(p.get()));
}
template <class U, class T> TRef<U> Supports(T* p) { return TRef<U>(dynamic_cast<U*>(p)); }
template <class U, class T> bool SupportsIntf(const TRef<T>& p) {
    return dynamic_cast<U*>(p.get()) != nullptr;
}

// Lookup of interfaces by GUID at run time. Each library registers the interfaces it declares
// from its Register...() function; lookups of an unregistered GUID answer "not supported".
class TInterfaceRegistry {
public:
    using TCaster = IInterface* (*)(IInterface*);

    template <class I> static void Register() {
        Add(I::IID, [](IInterface* p) -> IInterface* {
            I* cast = dynamic_cast<I*>(p);
            return cast ? static_cast<IInterface*>(cast) : nullptr;
        });
    }
    static void Add(const TGUID& iid, TCaster caster);
    // The object's implementation of iid (uncounted), or null.
    static IInterface* Cast(IInterface* object, const TGUID& iid);
    static bool IsRegistered(const TGUID& iid);
};

// Supports by GUID: true when object implements the interface registered under iid.
bool SupportsGUID(IInterface* object, const TGUID& iid);

} // namespace kestrova
