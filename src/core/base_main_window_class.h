#pragma once
// TBaseMainWindowClass: the base of the run modes' classes. A mode is never created through the
// factory: the start-up runs it.

#include "core/contracts/main_window_class.h"

namespace kestrova {

class TBaseMainWindowClass : public TRefCounted, public virtual IMainWindowClass {
public:
    std::string GetClassID() override = 0; // the mode: "playout", "layout", ...
    std::string GetClassDescription() override { return {}; }
    std::string GetClassTypeDescription() override;
    std::string GetClassCategory() override { return {}; }
    int32_t GetClassPriority() override { return 0; }
    void InitializeClass(const TInstanceRef&) override {}
    // Raise "Call Run() instead.".
    TRef<IInterface> CreateInstance(const TInstanceRef& iInstance) override;
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef& iInstance,
                                                  const TVariantArray& iParameters) override;
};

} // namespace kestrova
