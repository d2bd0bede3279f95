#pragma once
// TConfigObjectList: the configured objects of one kind. It creates them by class ID through the
// factory when the configuration is loaded, writes them back as numbered sections ("Remote0",
// "Remote1" ...) and starts or stops them together. Each concrete list names the factory
// category of its items (ClassItemGUID).

#include "core/config_object.h"
#include "core/contracts/config_object_list.h"
#include "core/contracts/factory.h"

#include <atomic>

namespace kestrova {

class TConfigObjectList : public TFactoryObjectList, public virtual IConfigObjectList {
    KESTROVA_CLASS(TConfigObjectList)
public:
    using TFactoryObjectList::TFactoryObjectList;

    bool GetActive() override { return m_active.load(); }
    // Switches every item in order, holding only the list's read lock.
    void SetActive(bool iValue) override;
    // Appends the items of the sections iSectionPattern with 0, 1, 2 ... up to the first
    // missing one; a section that cannot be loaded is logged and skipped.
    void LoadConfig(S iCategory, S iSectionPattern) override;
    // Rewrites the sections of the items and erases the one after the last, so that a later load
    // stops there even when the list was longer before.
    void SaveConfig(S iCategory, S iSectionPattern) override;

    TRef<IConfigObject> GetConfigObject(int32_t iIndex); // under the read lock

protected:
    // An item added to a running list starts at once.
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;
    TRef<IConfigObject> ConfigObjectAt(int32_t index) const; // the caller holds the lock

private:
    TRef<IConfigObject> CreateItem(const TFactoryClassList& candidates, const std::string& type);

    std::atomic<bool> m_active{false};
};

} // namespace kestrova
