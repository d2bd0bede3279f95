/*
 * Tracks changes to a shared object and tells its observers about them. Setters open a bracket
 * that takes the write lock and raises a count, then OR their flags into a shared mask. When the
 * outermost bracket ends, the mask is turned into a new update state and one posted message, then
 * reset. Once the object is closed, brackets still lock and unlock but post nothing.
 */
#include "core/update_object.h"

#include "core/random.h"
#include "core/ref_counted.h"
#include "core/strings_adapter.h"

#include <algorithm>
#include <atomic>

namespace kestrova {

KESTROVA_CLASS_IMPL(TUpdateObject)

namespace {

std::atomic<TStringsCreator> g_tempDataCreator{&TStringsAdapter::Create};

} // namespace

void SetTempDataCreator(TStringsCreator creator) {
    // Null restores the default, so GetTempData can call the stored pointer without a check.
    g_tempDataCreator.store(creator ? creator : &TStringsAdapter::Create);
}

TObjectID NewObjectID() {
    int64_t r1 = RandomInt(2147483647);
    int64_t r2 = RandomInt(2147483647);
    // The second draw stays below 2^32, so different pairs give different IDs: draws 3 and 7 give
    // 3 * 4294967296 + 7 = 12884901895.
    return r1 * (int64_t{1} << 32) + r2;
}

TUpdateObject::TUpdateObject(const TInstanceRef& iInstance)
    : TMutexInstanceObject(iInstance), m_objectID(NewObjectID()) {}

void TUpdateObject::BeforeDestruction() {
    // Closing comes first, so brackets that end during the base teardown post no change message.
    MarkClosed();
    TMutexInstanceObject::BeforeDestruction();
}

void TUpdateObject::MarkClosed() {
    IMutex* m = LockWrite();
    SetClosed();
    m->EndWrite();
}

void TUpdateObject::AddObserver(TMessageHandle iHandle) {
    TUpdateBracket bracket(this);
    m_observers.push_back(iHandle);
}

void TUpdateObject::RemoveObserver(TMessageHandle iHandle) {
    TUpdateBracket bracket(this);
    // Adding does not check for duplicates: a handle added twice gets each message twice, and one
    // removal drops both entries.
    std::erase(m_observers, iHandle);
}

void TUpdateObject::BeginRead() { LockRead(); }

void TUpdateObject::EndRead() { Mutex()->EndRead(); }

void TUpdateObject::BeginUpdate() {
    IMutex* m = LockWrite();
    // SetSharedLock may replace the mutex while a bracket is open, so each bracket remembers the
    // lock it really took.
    m_bracketLocks.push_back(m);
    if (++m_updateCount == 1) UpdateStarted();
}

void TUpdateObject::EndUpdate() {
    std::exception_ptr error;
    // The count is lowered only after this block, so brackets opened by the hooks or by Notify see
    // 2 or more and skip it.
    if (!m_inEndUpdate && !Closed() && m_updateCount == 1) {
        m_inEndUpdate = true;
        try {
            // Runs before the flags are read, so flags added by this hook still reach the message.
            UpdateFinishing();
            bool changed = (m_changeFlags & cdForceUpdate) != 0;
            CollectChanges(changed);
            // The state advances before the message is posted, so a receiver asking for it finds
            // the new value.
            if (changed) IncUpdateState();
            NotifyChange();
        } catch (...) {
            // Held back until the count and the lock are restored; otherwise a throwing hook would
            // leave the object locked.
            error = std::current_exception();
        }
        m_changeFlags = 0;
        m_inEndUpdate = false;
    }
    --m_updateCount;
    IMutex* m = m_bracketLocks.back();
    // Popped before the release, because the list is itself guarded by the write lock.
    m_bracketLocks.pop_back();
    m->EndWrite();
    if (error) std::rethrow_exception(error);
}

void TUpdateObject::CollectChanges(bool& ioChanged) {
    if (m_changeFlags != 0) ioChanged = true;
}

void TUpdateObject::NotifyChange() {
    // An empty change message silences the notification, while the update state still advances.
    if (m_changeFlags != 0 && !m_changeMessage.empty())
        NotifyEx(m_changeMessage, {TVariant(static_cast<uint32_t>(m_changeFlags))});
}

void TUpdateObject::IncUpdateState() {
    m_updateState = NextUpdateState(m_updateState);
}

void TUpdateObject::Invalidate() {
    TUpdateBracket bracket(this);
    m_changeFlags |= cdForceUpdate;
}

int32_t TUpdateObject::GetUpdateState() { return LockedGet(m_updateState); }

TMessageHandle TUpdateObject::GetMessageHandle() {
    if (!Queue())
        throw ELogicError("GetMessageHandle: " + GetClass().ClassName() +
                          " has no message queue, so it can neither observe nor be observed");
    return Queue()->Handle();
}

TRef<IStrings> TUpdateObject::GetTempData() {
    TUpdateBracket bracket(this);
    // Created on first request; the write lock keeps two threads from each creating a list.
    if (!m_tempData) m_tempData = g_tempDataCreator.load()();
    return m_tempData;
}

// A message nobody would receive is not made: a list of thousands loading makes a change of
// every item, envelope and point before anyone can observe them.
void TUpdateObject::Notify(const std::string& iMessageType) {
    TUpdateBracket bracket(this);
    if (!Closed() &&
        (!m_observers.empty() || Instance()->GetMessageDispatcher()->HasBroadcastReceivers()))
        PostToObservers(NewMessage(iMessageType, m_objectID));
}

void TUpdateObject::NotifyEx(const std::string& iMessageType, const TVariantArray& iData) {
    TUpdateBracket bracket(this);
    if (!Closed() &&
        (!m_observers.empty() || Instance()->GetMessageDispatcher()->HasBroadcastReceivers()))
        PostToObservers(NewMessage(iMessageType, m_objectID, iData));
}

void TUpdateObject::PostToObservers(const TMessageRef& iMessage) {
    TUpdateBracket bracket(this);
    if (Closed()) return;
    IMessageDispatcher* dispatcher = Instance()->GetMessageDispatcher();
    for (auto handle : m_observers) dispatcher->PostMessage(handle, iMessage);
    dispatcher->BroadcastMessage(iMessage);
}

void TUpdateObject::HandleMessage(const TMessageRef& iMessage) {
    TMutexInstanceObject::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == "QUERY_UPDATESTATE")
        NotifyEx("UPDATESTATE", {TVariant(static_cast<int32_t>(m_updateState))});
}

} // namespace kestrova
