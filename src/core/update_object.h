#pragma once
// TUpdateObject: update brackets, change flags, observers, the object ID and the named change
// message. Any number of changes inside one bracket produce at most one change message, posted
// when the outermost EndUpdate closes, carrying the union of their flags.

#include "core/contracts/strings.h"
#include "core/mutex_instance_object.h"
#include "core/observable.h"

#include <cmath>
#include <string>
#include <vector>

namespace kestrova {

class TUpdateObject : public TMutexInstanceObject, public virtual IUpdateObject {
    KESTROVA_CLASS(TUpdateObject)
public:
    explicit TUpdateObject(const TInstanceRef& iInstance);

    // IObservable
    void AddObserver(TMessageHandle iHandle) override;
    void RemoveObserver(TMessageHandle iHandle) override;
    TObjectID GetObjectID() override { return m_objectID; }

    // IUpdateObject
    void BeginRead() override;
    void EndRead() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void Invalidate() override;
    void SetSharedLock(const TRef<IMutex>& iValue) override { ReplaceMutex(iValue); }
    int32_t GetUpdateState() override;
    TMessageHandle GetMessageHandle() override;
    TRef<IStrings> GetTempData() override;
    std::string GetObjectClassID() override { return TInstanceObject::GetObjectClassID(); }
    std::string GetObjectClassDescription() override {
        return TInstanceObject::GetObjectClassDescription();
    }

    void BeforeDestruction() override;

    // Posting to the observers (and once to every catch-all queue).
    void Notify(const std::string& iMessageType);
    void NotifyEx(const std::string& iMessageType, const TVariantArray& iData);
    void PostToObservers(const TMessageRef& iMessage);

    // Sets Closed under the write lock: nothing is notified or handled from then on.
    void MarkClosed();

    // Locked property helpers: getters read under the read lock; setters compare inside a
    // bracket and only a different value is stored and ORs its mask into the change flags.
    template <class T> T LockedGet(const T& field) {
        IMutex* m = LockRead();
        T value = field;
        m->EndRead();
        return value;
    }
    template <class T> void LockedSet(T& field, const T& value, TChangeFlags mask) {
        TUpdateBracket bracket(this);
        if (Differs(field, value)) {
            field = value;
            m_changeFlags |= mask;
        }
    }

    // The helpers under their usual names.
    int32_t LockedGetInteger(const int32_t& field) { return LockedGet(field); }
    void LockedSetInteger(int32_t& field, const int32_t& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    int8_t LockedGetShortint(const int8_t& field) { return LockedGet(field); }
    void LockedSetShortint(int8_t& field, const int8_t& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    uint8_t LockedGetByte(const uint8_t& field) { return LockedGet(field); }
    void LockedSetByte(uint8_t& field, const uint8_t& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    uint16_t LockedGetWord(const uint16_t& field) { return LockedGet(field); }
    void LockedSetWord(uint16_t& field, const uint16_t& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    bool LockedGetBoolean(const bool& field) { return LockedGet(field); }
    void LockedSetBoolean(bool& field, const bool& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    float LockedGetSingle(const float& field) { return LockedGet(field); }
    void LockedSetSingle(float& field, const float& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    double LockedGetDouble(const double& field) { return LockedGet(field); }
    void LockedSetDouble(double& field, const double& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    TDateTime LockedGetDateTime(const TDateTime& field) { return LockedGet(field); }
    void LockedSetDateTime(TDateTime& field, const TDateTime& value, TChangeFlags mask) { LockedSet(field, value, mask); }
    std::string LockedGetString(const std::string& field) { return LockedGet(field); }
    void LockedSetString(std::string& field, const std::string& value, TChangeFlags mask) { LockedSet(field, value, mask); }

protected:
    virtual void CollectChanges(bool& ioChanged);
    virtual void NotifyChange();
    virtual void IncUpdateState();
    virtual void UpdateStarted() {}
    virtual void UpdateFinishing() {}

    void BeginMessage() override { BeginUpdate(); }
    void EndMessage() override { EndUpdate(); }
    void HandleMessage(const TMessageRef& iMessage) override;

    void AddChangeFlags(TChangeFlags flags) { m_changeFlags |= flags; }
    // The pending flags become exactly these (a state change that must be told on its own).
    void SetChangeFlags(TChangeFlags flags) { m_changeFlags = flags; }
    TChangeFlags ChangeFlags() const { return m_changeFlags; }
    void SetChangeMessage(const std::string& iValue) { m_changeMessage = iValue; }
    const std::string& ChangeMessage() const { return m_changeMessage; }
    int32_t UpdateCount() const { return m_updateCount; }

    // Floating values differ when less or greater: a NaN never counts as different.
    template <class T> static bool Differs(const T& a, const T& b) {
        if constexpr (std::is_floating_point_v<T>) return a < b || a > b;
        else if constexpr (std::is_same_v<T, TDateTime>) return a.Value < b.Value || a.Value > b.Value;
        else return !(a == b);
    }

private:
    int32_t m_updateCount = 0;
    bool m_inEndUpdate = false;
    TChangeFlags m_changeFlags = 0;
    std::vector<TMessageHandle> m_observers;
    const TObjectID m_objectID;
    int32_t m_updateState = 0;
    std::string m_changeMessage = "CHANGE";
    TRef<IStrings> m_tempData;
    std::vector<IMutex*> m_bracketLocks; // the lock each open bracket took
};

// The update counter's next value: it wraps from 2147483647 to 0.
constexpr int32_t NextUpdateState(int32_t state) { return state == 2147483647 ? 0 : state + 1; }

// Object IDs: r1 * 2^32 + r2 with two draws from 0 to 2147483646, so never negative.
TObjectID NewObjectID();

// Creates the scratch list behind GetTempData (a TStringsAdapter unless replaced).
using TStringsCreator = TRef<IStrings> (*)();
void SetTempDataCreator(TStringsCreator creator);

} // namespace kestrova
