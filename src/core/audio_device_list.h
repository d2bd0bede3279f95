#pragma once
// The instance's playback and record device lists: base lists of devices, read under the list's
// read lock from player, encoder and GUI threads.

#include "core/base_list.h"
#include "core/contracts/audio_device_list.h"

namespace kestrova {

class TAudioDeviceList : public TBaseList, public virtual IAudioDeviceList {
    KESTROVA_CLASS(TAudioDeviceList)
public:
    using TBaseList::TBaseList;

    int32_t IndexOfID(const std::string& iID) override;
    TRef<IAudioDevice> GetAudioDevice(int32_t iIndex) override;
    bool Equals(const TRef<IAudioDeviceList>& iValue) override;
};

class TPlaybackDeviceList : public TAudioDeviceList, public virtual IPlaybackDeviceList {
    KESTROVA_CLASS(TPlaybackDeviceList)
public:
    using TAudioDeviceList::TAudioDeviceList;
    TRef<IPlaybackDevice> GetItem(int32_t iIndex) override;
};

class TRecordDeviceList : public TAudioDeviceList, public virtual IRecordDeviceList {
    KESTROVA_CLASS(TRecordDeviceList)
public:
    using TAudioDeviceList::TAudioDeviceList;
    TRef<IRecordDevice> GetItem(int32_t iIndex) override;
};

} // namespace kestrova
