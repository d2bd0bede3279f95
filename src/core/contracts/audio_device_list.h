#pragma once
// The instance's playback and record device lists, filled by the audio modules. Every read holds
// the list's read lock; any thread may call them.

#include "core/base_list.h"
#include "core/contracts/audio_device.h"

#include <string>

namespace kestrova {

class IAudioDeviceList : public virtual IBaseList {
public:
    KESTROVA_INTERFACE("{4FBF5F74-3525-42C1-98A1-EED31545D37A}");
    // The first device whose ID equals iID (case-sensitive), -1 when none.
    virtual int32_t IndexOfID(const std::string& iID) = 0;
    virtual TRef<IAudioDevice> GetAudioDevice(int32_t iIndex) = 0;
    // True when iValue is not nil and holds the very same devices in the same order.
    virtual bool Equals(const TRef<IAudioDeviceList>& iValue) = 0;
};

class IPlaybackDeviceList : public virtual IAudioDeviceList {
public:
    KESTROVA_INTERFACE("{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}");
    virtual TRef<IPlaybackDevice> GetItem(int32_t iIndex) = 0;
};

class IRecordDeviceList : public virtual IAudioDeviceList {
public:
    KESTROVA_INTERFACE("{A2B61669-E51F-47FD-A0F3-DD6B23CDC19C}");
    virtual TRef<IRecordDevice> GetItem(int32_t iIndex) = 0;
};

} // namespace kestrova
