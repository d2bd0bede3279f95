#include "core/client_list.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <cassert>

namespace kestrova {

namespace {

// Entries are compared by object: one object has one IInterface.
bool SameObject(const IInterface* a, const IInterface* b) {
    return a == b;
}

[[noreturn]] void RaiseIndexError(int32_t index) {
    throw EListError(Format(_("List index out of bounds (%d)"), index));
}

} // namespace

TClientList::~TClientList() {
    // A weak entry left here means its owner forgot to remove it before ending, and users may
    // have been handed a dead object. A clone's weak entries are copies their owners never knew.
    assert((m_isClone || m_weak.empty()) && "a weak client entry was not removed by its owner");
}

int32_t TClientList::GetCount() {
    std::lock_guard guard(m_lock);
    return static_cast<int32_t>(m_weak.size() + m_strong.size());
}

void TClientList::Add(const TRef<IInterface>& iIntf) {
    std::lock_guard guard(m_lock);
    m_weak.push_back(iIntf.get());
}

void TClientList::AddStrong(const TRef<IInterface>& iIntf) {
    std::lock_guard guard(m_lock);
    m_strong.push_back(iIntf);
}

void TClientList::Insert(int32_t iIndex, const TRef<IInterface>& iIntf) {
    std::lock_guard guard(m_lock);
    if (iIndex < 0 || iIndex > static_cast<int32_t>(m_weak.size()))
        RaiseIndexError(iIndex);
    m_weak.insert(m_weak.begin() + iIndex, iIntf.get());
}

void TClientList::Remove(const TRef<IInterface>& iIntf) {
    const IInterface* target = iIntf.Identity();
    // Declared before the guard, so the strong references go after the lock is released:
    // releasing one may end an object that removes itself from this list.
    TInterfaceList released;
    std::lock_guard guard(m_lock);
    std::erase_if(m_weak, [&](IInterface* p) { return SameObject(p, target); });
    for (auto it = m_strong.begin(); it != m_strong.end();) {
        if (SameObject(it->Identity(), target)) {
            released.push_back(std::move(*it));
            it = m_strong.erase(it);
        } else {
            ++it;
        }
    }
}

TRef<IInterface> TClientList::GetItem(int32_t iIndex) {
    std::lock_guard guard(m_lock);
    auto weakCount = static_cast<int32_t>(m_weak.size());
    if (iIndex >= 0 && iIndex < weakCount)
        return TRef<IInterface>(m_weak[static_cast<size_t>(iIndex)]);
    if (iIndex >= weakCount && iIndex - weakCount < static_cast<int32_t>(m_strong.size()))
        return m_strong[static_cast<size_t>(iIndex - weakCount)];
    RaiseIndexError(iIndex);
}

TRef<IClientList> TClientList::Clone() {
    TRef<TClientList> clone(new TClientList());
    std::lock_guard guard(m_lock);
    clone->m_isClone = true;
    clone->m_weak = m_weak;
    clone->m_strong = m_strong;
    return clone;
}

TInterfaceList TClientList::CloneStrong() {
    std::lock_guard guard(m_lock);
    TInterfaceList all(m_weak.begin(), m_weak.end());
    all.insert(all.end(), m_strong.begin(), m_strong.end());
    return all;
}

} // namespace kestrova
