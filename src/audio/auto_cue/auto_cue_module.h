#pragma once
// TAutoCueModule: keeps the settings of the automatic cue detection ("autocue") and registers
// the engine that does the scan, and its configuration page when the forms library made it known.

#include "core/contracts/auto_cue_module.h"
#include "core/enum_table.h"
#include "core/module.h"

#include <array>

namespace kestrova {

class TAutoCueModule : public TBaseModule, public virtual IAutoCueModule {
    KESTROVA_CLASS(TAutoCueModule)
public:
    explicit TAutoCueModule(const TInstanceRef& iInstance);

    std::string GetDescription() override;
    // Reads category "autocue", then registers the engine and the page with priority 0.
    void Initialize() override;

    bool GetEnabled(TCuePositionType iType) override { return LockedGetBoolean(m_enabled[iType]); }
    void SetEnabled(TCuePositionType iType, bool iValue) override;
    int32_t GetThreshold(TCuePositionType iType) override {
        return LockedGetInteger(m_thresholds[iType]);
    }
    void SetThreshold(TCuePositionType iType, int32_t iValue) override;
    double GetMaxFadeLength() override { return LockedGetDouble(m_maxFadeLength); }
    void SetMaxFadeLength(double iValue) override;

private:
    static constexpr size_t kTypeCount = EnumCount<TCuePositionType>();
    std::array<bool, kTypeCount> m_enabled;
    std::array<int32_t, kTypeCount> m_thresholds{};
    double m_maxFadeLength = 0.0;
};

} // namespace kestrova
