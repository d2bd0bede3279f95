#pragma once
// Interfaces the instance hands out whose operations come with the classes that implement
// them. Declared here so that everything can be written against the instance from the start;
// each moves to a header of its own when its operations are added.

#include "core/interface.h"

namespace kestrova {

#define KESTROVA_PENDING_INTERFACE(Name, guidText)                                                 \
    class Name : public virtual IInterface {                                                       \
    public:                                                                                        \
        KESTROVA_INTERFACE(guidText);                                                              \
    }


// Declared in contracts that build on the object base, which includes the instance's contract.
class IDatabaseList;       // core/contracts/database.h
class ICueData;            // core/contracts/cue_data.h
class IAudioSource;        // core/contracts/audio_source.h
class IRecycleBinPlaylist; // core/contracts/recycle_bin_playlist.h
class IPlaylistItem;       // core/contracts/playlist_item.h
class IModule;             // core/contracts/module.h
class IRemoteController;   // core/contracts/remote_controller.h
class IPlaybackDevice;     // core/contracts/audio_device.h
class IPlaybackDeviceList; // core/contracts/audio_device_list.h
class IRecordDeviceList;   // core/contracts/audio_device_list.h
class IAudioDeviceConfig;  // core/contracts/audio_device_config.h
class ILogInterfaceList;   // core/contracts/log_interface.h
class ILogEntryList;       // core/contracts/log_entry.h

} // namespace kestrova
