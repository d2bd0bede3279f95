/*
 * Keeps counted references to modules in a vector that grows at the end, with one mutex held for
 * the length of each call. Nothing is removed, so an index below an earlier GetCount stays valid.
 */
#include "core/module_list.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

void TModuleList::Add(const TRef<IModule>& iModule) {
    std::lock_guard guard(m_lock);
    m_items.push_back(iModule);
}

int32_t TModuleList::GetCount() {
    std::lock_guard guard(m_lock);
    return static_cast<int32_t>(m_items.size());
}

TRef<IModule> TModuleList::GetItem(int32_t iIndex) {
    std::lock_guard guard(m_lock);
    // With 3 modules, 0 to 2 are valid; -1 and 3 raise.
    if (iIndex < 0 || iIndex >= static_cast<int32_t>(m_items.size()))
        throw EListError(Format(_("List index out of bounds (%d)"), iIndex));
    return m_items[static_cast<size_t>(iIndex)];
}

} // namespace kestrova
