#pragma once
// TAudioFileTypesModule: registers the file-type handlers of MPEG audio files. The generic
// handler on the decoder comes with the audio engine's module (scores, not the order, decide
// between them).

#include "core/module.h"

namespace kestrova {

class TAudioFileTypesModule : public TBaseModule {
    KESTROVA_CLASS(TAudioFileTypesModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace kestrova
