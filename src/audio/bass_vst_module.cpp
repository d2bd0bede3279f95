/*
 * Describes the plugin module through a translated description and a constant table that pairs two
 * interface identifiers with class names, one for the DSP plugin and one for its configuration
 * form.
 */
#include "audio/bass_vst_module.h"

#include "audio/base_bass_dsp_plugin.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassVSTModule)

namespace {

constexpr TGUID kVSTConfigFormAdapter = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");

constexpr std::array<TClassRegistration, 2> kVSTRegistrations = {{
    {IBassDSPPlugin::IID, "TBassVSTPlugin"},
    {kVSTConfigFormAdapter, "TBassVSTPluginConfigForm"},
}};

} // namespace

std::string TBassVSTModule::GetDescription() { return _("LV2 plugin support (lilv)"); }

std::span<const TClassRegistration> TBassVSTModule::Registrations() { return kVSTRegistrations; }

} // namespace kestrova
