/*
 * Keeps an enabled flag and a dB threshold for each cue position type, plus a limit for the fade
 * length. The constructor puts in the defaults, and Initialize then overlays them with the
 * configured values, so the getters already answer usefully without a configuration. The setters
 * change only the values in memory, under the module's lock; nothing here writes them back.
 * TBassAutoCueEngine asks for them when it scans.
 */
#include "audio/auto_cue/auto_cue_module.h"

#include "audio/auto_cue/bass_auto_cue_engine.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/configuration.h"
#include "core/enum_names.h"
#include "core/factory_class_adapter.h"
#include "core/known_classes.h"
#include "core/number_text.h"
#include "core/persistent_list_item.h"
#include "core/translate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

KESTROVA_CLASS_IMPL(TAutoCueModule)

namespace {

constexpr TGUID kAutoCueConfigPageAdapter = TGUID::Parse("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");

struct TAutoCueDefault {
    TCuePositionType type;
    const char* threshold; // dB, as the setting's text
};
constexpr std::array<TAutoCueDefault, 3> kAutoCueDefaults = {{
    {ptCueIn, "-200"},
    {ptFadeOut, "-30"},
    {ptCueOut, "-200"},
}};

// A number with "." or "," truncated toward zero; a text that is no number gives the default.
int32_t TruncatedThreshold(const std::string& text, const char* defaultText) {
    const double value = StrToFloatAnySeparatorDef(text, StrToFloatAnySeparator(defaultText));
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    // NaN has to be caught first, because clamp lets it through and converting it to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // The clamp keeps the cast within range, as an out-of-range double has no defined int32_t
    // value. A text of "-30,7" becomes -30.7 and then -30.
    return static_cast<int32_t>(std::trunc(std::clamp(value, kLowest, kHighest)));
}

} // namespace

TAutoCueModule::TAutoCueModule(const TInstanceRef& iInstance) : TBaseModule(iInstance) {
    m_enabled.fill(true);
    // Types without a row in the table stay enabled with a threshold of 0.
    for (const TAutoCueDefault& entry : kAutoCueDefaults)
        m_thresholds[entry.type] = TruncatedThreshold(entry.threshold, entry.threshold);
}

std::string TAutoCueModule::GetDescription() {
    return _("Auto Cue");
}

void TAutoCueModule::Initialize() {
    TBaseModule::Initialize();
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        TUpdateBracket bracket(this);
        for (const TAutoCueDefault& entry : kAutoCueDefaults) {
            // The key comes from the enumerator's name, so renaming an enumerator loses the values
            // stored under the old one.
            const std::string name = GetEnumNameWithoutPrefix(entry.type);
            m_enabled[entry.type] = config->ReadOnOff("autocue", "Enabled", name, true);
            m_thresholds[entry.type] = TruncatedThreshold(
                config->ReadString("autocue", "Threshold", name, entry.threshold), entry.threshold);
        }
        // With 0 the fade is not limited, because the scan applies only a positive length.
        m_maxFadeLength = config->ReadInteger("autocue", "Options", "MaxFadeLength", 0);
    }
    IFactory& factory = *Instance()->GetFactory();
    factory.RegisterClass(IAutoCueEngine::IID, GetFactoryClass(TBassAutoCueEngine::Class()), 0);
    // The page is optional: when its class is not known, only the engine is registered.
    if (TRef<IFactoryClass> page = TKnownClasses::Create("TAutoCueConfigPageForm"))
        factory.RegisterClass(kAutoCueConfigPageAdapter, page, 0);
}

void TAutoCueModule::SetEnabled(TCuePositionType iType, bool iValue) {
    LockedSetBoolean(m_enabled[iType], iValue, cdAll);
}

void TAutoCueModule::SetThreshold(TCuePositionType iType, int32_t iValue) {
    LockedSetInteger(m_thresholds[iType], iValue, cdAll);
}

void TAutoCueModule::SetMaxFadeLength(double iValue) {
    LockedSetDouble(m_maxFadeLength, iValue, cdAll);
}

} // namespace kestrova
