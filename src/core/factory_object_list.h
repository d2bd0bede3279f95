#pragma once
// TFactoryObjectList: an observable list whose item classes are registered in the factory under
// one category GUID, which every concrete list class names.

#include "core/observable_list.h"

namespace kestrova {

class IFactoryObjectList : public virtual IObservableList {
public:
    KESTROVA_INTERFACE("{9336B2EC-664D-4BAA-ABDB-F7A40D6F9AAA}");
    virtual TGUID GetItemGUID() = 0;
};

class TFactoryObjectList : public TObservableList, public virtual IFactoryObjectList {
    KESTROVA_CLASS(TFactoryObjectList)
public:
    using TObservableList::TObservableList;

    TGUID GetItemGUID() override { return ClassItemGUID(); }

    // The category under which the item classes are registered in the factory.
    virtual TGUID ClassItemGUID() const = 0;
};

} // namespace kestrova
