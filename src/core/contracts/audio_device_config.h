#pragma once
// IAudioDeviceConfig: the logical audio outputs and inputs ("nodes": the default output, a
// player's output, the cue editor's PFL output ...) and the physical device the user assigned to
// each. Components ask it by node ID which device to use; a node without a usable assignment
// falls back along its chain of default nodes to the first real device. Stored in the category
// "devices", sections "Playback" and "Recording", one key per node ID with the device ID as value.
// Reads take the read lock, changes run in an update bracket; any thread may call it.

#include "core/contracts/audio_device_list.h"
#include "core/contracts/strings.h"
#include "core/observable.h"

#include <string>

namespace kestrova {

// Change details of "AUDIODEVICECONFIG_CHANGE".
inline constexpr TChangeFlags cdADCNodes = 1;      // nodes added or removed
inline constexpr TChangeFlags cdADCAssignment = 2; // assignment changed
inline constexpr TChangeFlags cdADCDevices = 4;    // a node resolves to another device now

class IAudioDeviceConfig : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{5B61984A-7526-4FD0-A5A6-2785FDA02A0B}");
    using S = const std::string&;

    // Appends a node; with iAutoAddRegions also one node per region but the common one
    // ("<iID>_Region<n>", path "<iReadablePath>\<region name>"). iFilterGUID names the interface
    // a device must support to be offered for the node.
    virtual void AddNode(TAudioDeviceType iDeviceType, S iID, S iDefaultID, S iReadablePath,
                         const TGUID& iFilterGUID, bool iAutoAddRegions) = 0;
    // Removes every node whose ID begins with iPrefix (case-sensitive), of both device types.
    virtual void DeleteNodesByPrefix(TAudioDeviceType iDeviceType, S iPrefix) = 0;
    virtual int32_t GetNodeCount() = 0;
    virtual void GetNode(int32_t iIndex, TAudioDeviceType& oDeviceType, std::string& oID,
                         std::string& oDefaultID, std::string& oReadablePath,
                         TGUID& oFilterGUID) = 0;
    // A copy of the type's assignment: node ID = device ID lines.
    virtual TRef<IStrings> GetAssignment(TAudioDeviceType iDeviceType) = 0;
    virtual void SetAssignment(TAudioDeviceType iDeviceType, const TRef<IStrings>& iValue) = 0;
    virtual void SetSingleAssignment(TAudioDeviceType iDeviceType, S iID, S iDevice) = 0;
    // The first device of the type that is not a no-audio device; the last one when all are;
    // nil for an empty list.
    virtual TRef<IAudioDevice> GetDefaultDevice(TAudioDeviceType iDeviceType) = 0;
    virtual TRef<INoAudioDevice> GetNoAudioDevice(TAudioDeviceType iDeviceType) = 0;
    // Resolves every node again (after devices came or went); observers are told when a node's
    // device changed.
    virtual void UpdateDevices() = 0;
    // The resolved device of that node; the type's default device when there is no such node.
    virtual TRef<IAudioDevice> GetAudioDevice(TAudioDeviceType iDeviceType, S iID) = 0;
    virtual TRef<IPlaybackDevice> GetPlaybackDevice(S iID) = 0;
    // A new list with the playback devices of the region nodes "<iID>_Region1" and on.
    virtual TRef<IPlaybackDeviceList> GetRegionDevices(S iID) = 0;
    virtual TRef<IRecordDevice> GetRecordDevice(S iID) = 0;
};

} // namespace kestrova
