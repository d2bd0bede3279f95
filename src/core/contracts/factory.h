#pragma once
// IFactory: the classes of the system by category. Lists of items rebuild their content from
// the classes registered under their item category.

#include "core/factory_class_adapter.h"

#include <vector>

namespace kestrova {

using TFactoryClassList = std::vector<TRef<IFactoryClass>>;

class IFactory : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{A541E681-9795-469C-8303-E40C637A923E}");
    // The classes registered under iCategory.
    virtual TFactoryClassList GetClasses(const TGUID& iCategory) = 0;
};

} // namespace kestrova
