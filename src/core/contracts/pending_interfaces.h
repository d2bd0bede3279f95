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

KESTROVA_PENDING_INTERFACE(IModule, "{41A1FA3D-E334-484B-BD7D-CFDCE75AE31D}");
KESTROVA_PENDING_INTERFACE(IRemoteController, "{33CE884A-B839-49D9-8535-2F687FA4F819}");
KESTROVA_PENDING_INTERFACE(IRecycleBinPlaylist, "{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}");
KESTROVA_PENDING_INTERFACE(IEngine, "{2CAF4D73-7981-4BFC-ADAA-026A00539379}");
KESTROVA_PENDING_INTERFACE(IEngineInfo, "{CF5E8B82-3A31-4A7A-93DB-0F2258908829}");
KESTROVA_PENDING_INTERFACE(IPlaybackDeviceList, "{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}");
KESTROVA_PENDING_INTERFACE(IAudioDeviceConfig, "{5B61984A-7526-4FD0-A5A6-2785FDA02A0B}");
KESTROVA_PENDING_INTERFACE(IRecordDeviceList, "{A2B61669-E51F-47FD-A0F3-DD6B23CDC19C}");
KESTROVA_PENDING_INTERFACE(IAudioSource, "{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
KESTROVA_PENDING_INTERFACE(IPlaybackDevice, "{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
KESTROVA_PENDING_INTERFACE(ICueData, "{B780B786-D885-44FB-B7A6-FCCDC6CD3967}");

// Declared in contracts that build on the object base, which includes the instance's contract.
class IDatabaseList; // core/contracts/database.h
class IPlaylistItem; // core/contracts/playlist_item.h
class ILogInterfaceList; // core/contracts/log_interface.h
class ILogEntryList; // core/contracts/log_entry.h

} // namespace kestrova
