#pragma once
// IObservable and IUpdateObject: what observers and callers see of an update object.

#include "core/contracts/strings.h"
#include "core/interface.h"
#include "core/mutex.h"
#include "core/shared_types.h"

#include <exception>
#include <string>

namespace kestrova {

class IObservable : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{8532953B-320D-418B-A447-AC95DFAC368B}");
    // Observers are queue handles; one handle may be added more than once.
    virtual void AddObserver(TMessageHandle iHandle) = 0;
    // Removes every entry of the handle.
    virtual void RemoveObserver(TMessageHandle iHandle) = 0;
    virtual TObjectID GetObjectID() = 0;
};

class IUpdateObject : public virtual IObservable {
public:
    KESTROVA_INTERFACE("{4C481E54-568A-46B4-BAAA-C0071932FDCF}");
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Invalidate() = 0;
    virtual void SetSharedLock(const TRef<IMutex>& iValue) = 0;
    virtual int32_t GetUpdateState() = 0;
    // Raises ELogicError for an object without a message queue.
    virtual TMessageHandle GetMessageHandle() = 0;
    virtual TRef<IStrings> GetTempData() = 0;
    virtual std::string GetObjectClassID() = 0;
    virtual std::string GetObjectClassDescription() = 0;
};

class IDebugObject : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{3E66E147-6DE4-4D16-A786-1519A88ED38A}");
    virtual std::string GetObjectInfo() = 0;
};

// Scoped update bracket: EndUpdate runs also when the body raises.
// An exception from EndUpdate passes on unless the body is already unwinding another one.
template <class T> class TUpdateBracket {
public:
    explicit TUpdateBracket(T* object) : m_object(object), m_unwinding(std::uncaught_exceptions()) {
        m_object->BeginUpdate();
    }
    ~TUpdateBracket() noexcept(false) {
        if (std::uncaught_exceptions() > m_unwinding) {
            try {
                m_object->EndUpdate();
            } catch (...) {
            }
        } else {
            m_object->EndUpdate();
        }
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    T* m_object;
    int m_unwinding;
};

// Scoped read lock of an object: EndRead runs also when the body raises.
template <class T> class TReadBracket {
public:
    explicit TReadBracket(T* object) : m_object(object) { m_object->BeginRead(); }
    ~TReadBracket() { m_object->EndRead(); }
    TReadBracket(const TReadBracket&) = delete;
    TReadBracket& operator=(const TReadBracket&) = delete;

private:
    T* m_object;
};

} // namespace kestrova
