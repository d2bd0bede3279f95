#pragma once
// TLogInterfaceList: the configured outputs of the playout log, created through the factory
// from the classes registered under ILogInterface.

#include "core/config_object_list.h"
#include "core/contracts/log_interface.h"

namespace kestrova {

class TLogInterfaceList : public TConfigObjectList, public virtual ILogInterfaceList {
    KESTROVA_CLASS(TLogInterfaceList)
public:
    using TConfigObjectList::TConfigObjectList;

    TGUID ClassItemGUID() const override { return ILogInterface::IID; }

    TRef<ILogInterface> GetItem(int32_t iIndex) override;
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                  const std::string& iUniqueID) override;
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override;
};

} // namespace kestrova
