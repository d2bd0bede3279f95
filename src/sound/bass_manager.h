#pragma once
// IBassManager: the audio module's manager, found in the instance's client list: the global
// options, the user counts of the record inputs and the silent playback device.

#include "core/contracts/instance_data.h"
#include "core/interface.h"
#include "sound/bass_options.h"

namespace kestrova {

class IBassMixPlaybackDevice; // the audio library's

class IBassManager : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{2805BD70-D4BC-4089-8FD3-8B3365C55DC7}");
    // The module's global options, which sources built from now on use.
    virtual TBassOptions GetOptions() = 0;
    // One user more or less of a record input: the first initialises it, the last frees it.
    // Exception "Invalid BASS record device: %d" for a number beyond the inputs; a negative
    // number does nothing.
    virtual void AcquireRecordDevice(int32_t iDevice) = 0;
    virtual void ReleaseRecordDevice(int32_t iDevice) = 0;
    virtual TRef<IBassMixPlaybackDevice> GetNoPlaybackDevice() = 0;
};

// The first client of the instance that supports IBassManager; Exception
// "BassManager module not found" when none does.
TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& instance);

} // namespace kestrova
