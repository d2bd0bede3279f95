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

KESTROVA_PENDING_INTERFACE(IRecycleBinPlaylist, "{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}");
KESTROVA_PENDING_INTERFACE(IAudioSource, "{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
KESTROVA_PENDING_INTERFACE(ICueData, "{B780B786-D885-44FB-B7A6-FCCDC6CD3967}");

// Declared in contracts that build on the object base, which includes the instance's contract.
class IDatabaseList;       // core/contracts/database.h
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
