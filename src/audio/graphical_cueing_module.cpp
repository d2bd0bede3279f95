/*
 * Announces the cue and mix editors to the rest of the program and serves waveform peak data from
 * a cache. Initialize does the registrations on top of the base module's. The peak methods share
 * one pattern: they open the update bracket, obtain the cache through Cache(), which creates it on
 * first use, and forward the call.
 */
#include "audio/graphical_cueing_module.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/logger.h"
#include "core/contracts/strings.h"
#include "core/exceptions.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TGraphicalCueingModule)

namespace {

constexpr TGUID kGraphicalCueEditorCategory = TGUID::Parse("{CFE61657-4E38-424F-BA45-8C1F02D06B93}");

constexpr std::array<TClassRegistration, 1> kGraphicalCueingRegistrations = {{
    {kGraphicalCueEditorCategory, "TGraphicalCueEditorForm"},
}};

// The size must match the entries: a larger number would leave null pointers at the end, and
// GetCommandList would pass them to Add.
constexpr std::array<const char*, 14> kGraphicalCueingCommands = {
    "CUEEDITOR ZOOM IN",   "CUEEDITOR ZOOM OUT", "CUEEDITOR ZOOM OUT FULL", "MIXEDITOR ZOOM IN",
    "MIXEDITOR ZOOM OUT",  "MIXEDITOR ZOOM OUT FULL", "MIXEDITOR PLAY",     "MIXEDITOR PAUSE",
    "MIXEDITOR PREVIOUS",  "MIXEDITOR NEXT",     "MIXEDITOR REDO",          "MIXEDITOR UNDO",
    "MIXEDITOR CLOSE",     "MIXEDITOR CANCEL",
};

} // namespace

TGraphicalCueingModule::TGraphicalCueingModule(const TInstanceRef& iInstance) : TBaseModule(iInstance) {}

TGraphicalCueingModule::~TGraphicalCueingModule() = default;

std::string TGraphicalCueingModule::GetDescription() {
    return _("Graphical Cueing");
}

TRef<IStrings> TGraphicalCueingModule::GetCommandList() {
    TRef<IStrings> list = TBaseModule::GetCommandList();
    for (const char* command : kGraphicalCueingCommands)
        list->Add(command);
    return list;
}

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const TClassRegistration> TGraphicalCueingModule::Registrations() {
    return kGraphicalCueingRegistrations;
}

void TGraphicalCueingModule::Initialize() {
    TBaseModule::Initialize();
    RegisterKnownClasses(*Instance()->GetFactory(), kGraphicalCueingRegistrations);
    // Without a device configuration the pre-listen channel is left out and the rest of the module
    // still works.
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig())
        config->AddNode(adtPlayback, "MixEditor", "PFL", _("PFL") + "\\" + _("Mix Editor"), IPlaybackDevice::IID,
                        true);
}

void TGraphicalCueingModule::SetMinCacheDuration(double iValue) {
    LockedSetDouble(m_minCacheDuration, iValue, cdAll);
}

// The test and the creation are not guarded here, so the caller must already hold the update
// bracket; otherwise two threads could both create the cache. The instance is needed only for the
// creation: a cache that exists is returned even after the instance is gone.
TPeakCache& TGraphicalCueingModule::Cache() {
    if (!m_cache) {
        if (!Instance())
            throw Exception(_("The peak cache is closed"));
        // The warnings go to the system log of the instance the module serves; a module that let
        // go of its instance logs nothing.
        m_cache = std::make_unique<TPeakCache>(Instance()->GetRootFolder(), [this](const std::string& text) {
            if (const TInstanceRef& instance = Instance())
                if (TRef<ILogger> logger = instance->GetLogger())
                    logger->SystemLog(lcWarning, text);
        });
    }
    return *m_cache;
}

bool TGraphicalCueingModule::ReadPeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex, TDateTime iSince,
                                          TPeakData& oData) {
    // Opened before Cache() is called, so that a first use creates the cache under the bracket
    // too.
    TUpdateBracket bracket(this);
    return Cache().Read(iUrl, iLevel, iIndex, iSince, oData);
}

void TGraphicalCueingModule::WritePeakData(const std::string& iUrl, int32_t iLevel, int32_t iIndex,
                                           const TPeakData& iData) {
    TUpdateBracket bracket(this);
    Cache().Write(iUrl, iLevel, iIndex, iData);
}

void TGraphicalCueingModule::DeletePeakData(const std::string& iUrl) {
    TUpdateBracket bracket(this);
    Cache().Delete(iUrl);
}

void TGraphicalCueingModule::LoadPeakData(const std::string& iUrl, const TRef<IPeakAnalyzer>& iAnalyzer,
                                          TDateTime iSince) {
    TUpdateBracket bracket(this);
    // The analyzer is called from inside the bracket, once for each record the cache hands over.
    // The lambda captures by reference and must not be kept beyond this call. With a null analyzer
    // the records are dropped.
    Cache().Load(iUrl, iSince, [&](int32_t level, int32_t index, const TPeakData& data) {
        if (iAnalyzer)
            iAnalyzer->SetCacheData(level, index, data);
    });
}

} // namespace kestrova
