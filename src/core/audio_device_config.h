#pragma once
// TAudioDeviceConfig: the nodes (logical outputs and inputs), their assignment to devices and the
// resolution of every node to a device (core/contracts/audio_device_config.h). The resolution
// runs inside the update bracket that changed the configuration, so readers never see a
// half-resolved set; readers get references, never the node records.

#include "core/contracts/audio_device_config.h"
#include "core/update_object.h"

#include <vector>

namespace kestrova {

class TAudioDeviceConfig : public TUpdateObject, public virtual IAudioDeviceConfig {
    KESTROVA_CLASS(TAudioDeviceConfig)
public:
    // Reads the assignment ("devices": [Playback], [Recording]) and adds the two "Default" nodes
    // once constructed (AfterConstruction).
    explicit TAudioDeviceConfig(const TInstanceRef& iInstance);
    void AfterConstruction() override;

    void AddNode(TAudioDeviceType iDeviceType, S iID, S iDefaultID, S iReadablePath,
                 const TGUID& iFilterGUID, bool iAutoAddRegions) override;
    void DeleteNodesByPrefix(TAudioDeviceType iDeviceType, S iPrefix) override;
    int32_t GetNodeCount() override;
    void GetNode(int32_t iIndex, TAudioDeviceType& oDeviceType, std::string& oID,
                 std::string& oDefaultID, std::string& oReadablePath, TGUID& oFilterGUID) override;
    TRef<IStrings> GetAssignment(TAudioDeviceType iDeviceType) override;
    void SetAssignment(TAudioDeviceType iDeviceType, const TRef<IStrings>& iValue) override;
    void SetSingleAssignment(TAudioDeviceType iDeviceType, S iID, S iDevice) override;
    TRef<IAudioDevice> GetDefaultDevice(TAudioDeviceType iDeviceType) override;
    TRef<INoAudioDevice> GetNoAudioDevice(TAudioDeviceType iDeviceType) override;
    void UpdateDevices() override;
    TRef<IAudioDevice> GetAudioDevice(TAudioDeviceType iDeviceType, S iID) override;
    TRef<IPlaybackDevice> GetPlaybackDevice(S iID) override;
    TRef<IPlaybackDeviceList> GetRegionDevices(S iID) override;
    TRef<IRecordDevice> GetRecordDevice(S iID) override;

protected:
    // Resolves every node when the closing bracket changed the configuration.
    void UpdateFinishing() override;

private:
    // One logical device. Resolved marks that its device is known in the current resolution.
    struct TNode {
        TAudioDeviceType DeviceType = adtPlayback;
        std::string ID;
        std::string DefaultID;    // node to fall back on; empty: the type's default device
        std::string ReadablePath; // levels separated by "\"
        TGUID FilterGUID;
        enum TState : uint8_t { nsUnresolved, nsResolving, nsResolved } State = nsUnresolved;
        TRef<IAudioDevice> Device;
    };
    class TResolution;

    TRef<IStrings>& Assignment(TAudioDeviceType iDeviceType);
    TRef<IAudioDeviceList> DeviceList(TAudioDeviceType iDeviceType);
    void AppendNode(TAudioDeviceType type, S id, S defaultID, S readablePath,
                    const TGUID& filterGUID);
    void Resolve();

    std::vector<TNode> m_nodes;
    TRef<IStrings> m_playbackAssignment;
    TRef<IStrings> m_recordAssignment;
    TRef<INoAudioDevice> m_noAudioDevices[2];
};

} // namespace kestrova
