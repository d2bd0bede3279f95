#pragma once
// TBassAudioScriptPlugin: the audio engine's extension of the script engine. It adds no functions
// of its own; its import list stays empty until the script bindings of the engine exist.

#include "core/module.h"

namespace kestrova {

class TBassAudioScriptPlugin : public TBaseScriptPlugin {
    KESTROVA_CLASS(TBassAudioScriptPlugin)
public:
    using TBaseScriptPlugin::TBaseScriptPlugin;

    void AddImports(const TRef<IKestrovaScript>&) override {}
    void RegisterFunctions(const TRef<IKestrovaScript>&) override {}
    void ReleaseScript() override {}
};

} // namespace kestrova
