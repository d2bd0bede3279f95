/*
 * Puts one reference-counted interface in front of the class references of instance objects, so
 * the factory can describe, initialize and create objects without knowing their concrete type. The
 * adapter forwards each interface call to the TInstanceObjectClass it was made for and keeps no
 * other state. GetFactoryClass wraps a class reference this way and hands back the first reference
 * to the new adapter.
 */
#pragma once
// IFactoryClass: how the factory creates and describes any instance-object class.

#include "core/instance_object.h"
#include "core/ref_counted.h"

namespace kestrova {

// Virtual inheritance leaves a single IInterface base in an object that also implements other
// interfaces derived virtually from it.
class IFactoryClass : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{34435683-11C6-4D53-9AEF-8CB3E4B00AA5}");
    virtual std::string GetClassID() = 0;
    virtual std::string GetClassDescription() = 0;
    virtual std::string GetClassTypeDescription() = 0;
    virtual std::string GetClassCategory() = 0;
    virtual int32_t GetClassPriority() = 0;
    virtual void InitializeClass(const TInstanceRef& iInstance) = 0;
    virtual TRef<IInterface> CreateInstance(const TInstanceRef& iInstance) = 0;
    virtual TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                          const TVariantArray& iParameters) = 0;
};

// Filter classes extend it with class-level operations of their own.
class TFactoryClassAdapter : public TRefCounted, public virtual IFactoryClass {
public:
    explicit TFactoryClassAdapter(const TInstanceObjectClass& objectClass) : m_class(objectClass) {}

    std::string GetClassID() override { return m_class.GetClassID(); }
    std::string GetClassDescription() override { return m_class.GetClassDescription(); }
    std::string GetClassTypeDescription() override { return m_class.GetClassTypeDescription(); }
    std::string GetClassCategory() override { return m_class.GetClassCategory(); }
    int32_t GetClassPriority() override { return m_class.GetClassPriority(); }
    void InitializeClass(const TInstanceRef& iInstance) override { m_class.InitializeClass(iInstance); }
    TRef<IInterface> CreateInstance(const TInstanceRef& iInstance) override {
        return m_class.CreateInstance(iInstance);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                  const TVariantArray& iParameters) override {
        return m_class.CreateInstanceWithParameters(iInstance, iParameters);
    }
    const TInstanceObjectClass& ObjectClass() const { return m_class; }

private:
    // A reference, not a copy: the class object must outlive every adapter made from it. Adapters
    // are reference counted and can live on after the caller returns, so a temporary class object
    // must not be passed in.
    const TInstanceObjectClass& m_class;
};

// The class's factory adapter (GetFactoryClass of the class reference).
inline TRef<IFactoryClass> GetFactoryClass(const TInstanceObjectClass& objectClass) {
    // Each call makes a new adapter, so two results for the same class are different objects;
    // comparing the references does not tell whether the class is the same.
    return TRef<IFactoryClass>(new TFactoryClassAdapter(objectClass));
}

} // namespace kestrova
