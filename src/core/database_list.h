#pragma once
// TDatabaseList: the instance's configured databases ("database", sections "Database%d"). A
// database reports its changes as "DATABASE_CHANGE", which the list passes on as a changed item.

#include "core/config_object_list.h"
#include "core/contracts/database.h"

namespace kestrova {

class TDatabaseList : public TConfigObjectList, public virtual IDatabaseList {
    KESTROVA_CLASS(TDatabaseList)
public:
    explicit TDatabaseList(const TInstanceRef& iInstance);

    TRef<IDatabase> GetItem(int32_t iIndex) override;
    // In the caller's thread, under the read lock: SetActiveSync on every enabled database in
    // order; one that fails is logged as an error and switched on to keep connecting alone.
    void ConnectAllSync() override;
    TRef<IDatabase> FindByUniqueID(const std::string& iUniqueID) override;

    TGUID ClassItemGUID() const override { return IDatabase::IID; }
};

} // namespace kestrova
