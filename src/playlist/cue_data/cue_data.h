#pragma once
// TCueData: the cue data list of an item. It stores track items; cue position markers share its
// "CueData" element in an item's XML but are the item's to read, so the list skips them.

#include "core/contracts/cue_data.h"

namespace kestrova {

class TCueData : public TPersistentList, public virtual ICueData {
    KESTROVA_CLASS(TCueData)
public:
    using TPersistentList::TPersistentList;

    TRef<ICueDataItem> GetItem(int32_t iIndex) override;
    void LoadFromCueSheet(const std::string& iFilename) override;

    std::string ClassXMLNodeName() const override { return "CueData"; }
    TGUID ClassGUID() const override { return ICueData::IID; }
    TGUID ClassItemGUID() const override { return ICueDataItem::IID; }

protected:
    // None for the class "Marker".
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;
};

} // namespace kestrova
