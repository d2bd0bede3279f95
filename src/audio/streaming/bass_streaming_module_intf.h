#pragma once
// IBassStreamingModule: what the streaming module offers the other parts of an instance: the one
// streaming encoder it created. Found with FindModule.

#include "audio/streaming/bass_streaming_encoder.h"
#include "core/contracts/module.h"

namespace kestrova {

class IBassStreamingModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{B8F6249C-A028-4401-8486-967B42DC0645}");
    virtual TRef<IBassStreamingEncoder> GetEncoder() = 0;
};

} // namespace kestrova
