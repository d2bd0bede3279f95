#pragma once
// The object base of every domain object: reference counting through interfaces, the binding
// to the application instance, an optional message queue, and the class reference (class-level
// operations and virtual construction) the factory works with.
//
// Construction: always through New<T>(instance, ...). The count starts at 1 so references taken
// inside a constructor cannot free the half-built object; AfterConstruction() then runs the
// virtual set-up a C++ constructor cannot (CreateMessageQueue), and the first TRef adopts the count.
//
// Destruction is two-phase: when the count reaches 0, the virtual BeforeDestruction() tears the
// object down while every override is still there (mark closed, stop observing, free the queue
// without holding the object's lock, stop threads); then the object is deleted.

#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/interface.h"
#include "core/message_queue.h"
#include "core/observable.h"
#include "core/variant.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace kestrova {

class TInstanceObject;

// Answers the class-level operations of one class and creates its instances.
class TInstanceObjectClass {
public:
    virtual ~TInstanceObjectClass() = default;
    virtual std::string ClassName() const = 0;
    virtual std::string GetClassID() const = 0;
    virtual std::string GetClassDescription() const = 0;
    virtual std::string GetClassTypeDescription() const = 0;
    virtual std::string GetClassCategory() const = 0;
    virtual int32_t GetClassPriority() const = 0;
    virtual void InitializeClass(const TInstanceRef& iInstance) const = 0;
    virtual bool IsRefCounted() const = 0;
    virtual bool IsAbstract() const = 0;
    // A new object through the class's virtual constructor (raises for an abstract class).
    virtual TRef<IInterface> CreateInstance(const TInstanceRef& iInstance) const = 0;
    virtual TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                          const TVariantArray& iParameters) const = 0;
    // Identity of the C++ type behind the class reference.
    virtual const std::type_info& Type() const = 0;
};

// Declares a class's name and class reference; put it first in the class body.
#define KESTROVA_CLASS(Name)                                                                       \
public:                                                                                            \
    static constexpr const char* kClassName = #Name;                                               \
    static const ::kestrova::TInstanceObjectClass& Class();                                        \
    const ::kestrova::TInstanceObjectClass& GetClass() const override { return Class(); }          \
                                                                                                   \
private:

// Defines the class reference in the class's source file.
#define KESTROVA_CLASS_IMPL(Name)                                                                  \
    const ::kestrova::TInstanceObjectClass& Name::Class() {                                        \
        static const ::kestrova::TClassOf<Name> theClass;                                          \
        return theClass;                                                                           \
    }

// The class name without its leading "T" and the family's suffix (TFooAction -> "Foo"): the rule
// by which families of classes name their IDs.
std::string ClassNameStem(std::string_view iClassName, std::string_view iSuffix);

class TInstanceObject : public virtual IInterface, public IDebugObject {
public:
    static constexpr const char* kClassName = "TInstanceObject";
    static const TInstanceObjectClass& Class();
    virtual const TInstanceObjectClass& GetClass() const;

    explicit TInstanceObject(const TInstanceRef& iInstance);
    TInstanceObject(const TInstanceObject&) = delete;
    TInstanceObject& operator=(const TInstanceObject&) = delete;

    int32_t AddRef() override;
    int32_t Release() override;
    int32_t RefCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Frees the object explicitly (owners of objects that are not reference counted). Raises
    // EInvalidPointer "Invalid pointer operation." while references exist.
    void Free();

    // Class-level operations with their base answers; subclasses shadow them. An empty answer
    // from GetClassID, GetClassDescription and GetClassTypeDescription means "from the class name"
    // (for the ID through a static ClassIDFromClassName(className) where a base class declares one).
    static std::string GetClassID() { return {}; }
    static std::string GetClassDescription() { return {}; }
    static std::string GetClassTypeDescription() { return {}; }
    static std::string GetClassCategory() { return {}; }
    static int32_t GetClassPriority() { return 0; }
    static void InitializeClass(const TInstanceRef&) {}
    static bool IsRefCounted() { return true; }

    std::string GetObjectClassID() const { return GetClass().GetClassID(); }
    std::string GetObjectClassDescription() const { return GetClass().GetClassDescription(); }
    std::string GetObjectInfo() override { return GetClass().ClassName(); }

    const TInstanceRef& Instance() const { return m_instance; }
    TMessageQueue* Queue() const { return m_queue.get(); }
    bool Closed() const { return m_closed.load(std::memory_order_acquire); }

    // The entry from the queue: BeginMessage, HandleMessage unless closed, EndMessage always.
    void ProcessMessage(const TMessageRef& iMessage);

    // Construction and destruction steps that need virtual dispatch (see the file comment).
    virtual void AfterConstruction();
    virtual void BeforeDestruction();
    // Tears down and deletes an object whose AfterConstruction raised.
    void AbandonConstruction();

protected:
    ~TInstanceObject() override;

    virtual std::unique_ptr<TMessageQueue> CreateMessageQueue() { return nullptr; }
    virtual void BeginMessage() {}
    virtual void EndMessage() {}
    virtual void HandleMessage(const TMessageRef& iMessage) {}

    void SetClosed() { m_closed.store(true, std::memory_order_release); }
    // Lets go of the instance (modules at shut-down, so that instance and modules do not keep
    // each other alive). Only while no other thread uses the object.
    void ReleaseInstance() { m_instance.Reset(); }
    // Frees the queue; returns only when no delivery to it runs. Never call with the lock held.
    void FreeQueue();

private:
    void Destroy();

    std::atomic<int32_t> m_refCount{1};
    TInstanceRef m_instance;
    std::unique_ptr<TMessageQueue> m_queue;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_destroying{false};
};

// The class reference of T.
template <class T> class TClassOf final : public TInstanceObjectClass {
public:
    std::string ClassName() const override { return T::kClassName; }
    std::string GetClassID() const override {
        std::string id = T::GetClassID();
        if (!id.empty())
            return id;
        // Families whose IDs follow from the class name (actions) derive them in one place.
        if constexpr (requires { T::ClassIDFromClassName(std::string_view{}); })
            return T::ClassIDFromClassName(T::kClassName);
        return ClassName();
    }
    std::string GetClassDescription() const override { return OrName(T::GetClassDescription()); }
    std::string GetClassTypeDescription() const override {
        std::string text = T::GetClassTypeDescription();
        return text.empty() ? "Unknown (" + ClassName() + ")" : text;
    }
    std::string GetClassCategory() const override { return T::GetClassCategory(); }
    int32_t GetClassPriority() const override { return T::GetClassPriority(); }
    void InitializeClass(const TInstanceRef& iInstance) const override { T::InitializeClass(iInstance); }
    bool IsRefCounted() const override { return T::IsRefCounted(); }
    bool IsAbstract() const override { return std::is_abstract_v<T>; }
    TRef<IInterface> CreateInstance(const TInstanceRef& iInstance) const override;
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                  const TVariantArray& iParameters) const override;
    const std::type_info& Type() const override { return typeid(T); }

private:
    std::string OrName(std::string text) const { return text.empty() ? ClassName() : text; }
};

// Creates an instance object the one right way (see the file comment).
template <class T, class... Args> TRef<T> New(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        object->AfterConstruction();
    } catch (...) {
        object->AbandonConstruction();
        throw;
    }
    if (!T::IsRefCounted()) return TRef<T>(object); // counts are ignored
    return TRef<T>::Adopt(object);
}

template <class T> TRef<IInterface> TClassOf<T>::CreateInstance(const TInstanceRef& iInstance) const {
    if constexpr (std::is_abstract_v<T> || !std::is_constructible_v<T, const TInstanceRef&>) {
        throw ELogicError("Cannot create an instance of the abstract class " + ClassName());
    } else {
        return TRef<IInterface>(static_cast<IInterface*>(New<T>(iInstance).get()));
    }
}

template <class T>
TRef<IInterface> TClassOf<T>::CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                           const TVariantArray& iParameters) const {
    if constexpr (!std::is_abstract_v<T> &&
                  std::is_constructible_v<T, const TInstanceRef&, const TVariantArray&>) {
        return TRef<IInterface>(static_cast<IInterface*>(New<T>(iInstance, iParameters).get()));
    } else {
        return CreateInstance(iInstance);
    }
}

} // namespace kestrova
