#pragma once
// IConfigObjectList: the configured objects of one category, stored as numbered sections and
// started or stopped together.

#include "core/contracts/config_object.h"
#include "core/factory_object_list.h"

#include <string>

namespace kestrova {

class IConfigObjectList : public virtual IFactoryObjectList {
public:
    KESTROVA_INTERFACE("{B71F684D-CBF9-42D5-8344-712D979973A6}");
    using S = const std::string&;

    virtual bool GetActive() = 0;
    virtual void SetActive(bool iValue) = 0;
    // iSectionPattern holds one %d for the item's index ("Remote%d").
    virtual void LoadConfig(S iCategory, S iSectionPattern) = 0;
    virtual void SaveConfig(S iCategory, S iSectionPattern) = 0;
};

} // namespace kestrova
