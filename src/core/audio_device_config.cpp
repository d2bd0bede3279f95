/*
 * Keeps the table of logical playback and recording nodes and works out which audio device each
 * one stands for. Methods that change nodes or assignments do so inside an update bracket and set
 * a change flag; when the bracket closes, UpdateFinishing sees the flag and has TResolution
 * recompute the device of every node. Lookups by ID then read the stored device, or take the
 * type's default device for an unknown ID. UpdateDevices serves a changed set of devices: it
 * resolves first and raises a flag only when some node's device differs.
 */
#include "core/audio_device_config.h"

#include "core/audio_device_list.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TAudioDeviceConfig)

namespace {

constexpr const char* kCategory = "devices";
constexpr int32_t kMaxRegions = 256; // region numbers are bytes

const char* SectionOf(TAudioDeviceType type) {
    return type == adtPlayback ? "Playback" : "Recording";
}

} // namespace

// One pass of resolution over the nodes: the device lists and default devices are fetched once.
class TAudioDeviceConfig::TResolution {
public:
    explicit TResolution(TAudioDeviceConfig& config) : m_config(config) {
        for (TAudioDeviceType type : {adtPlayback, adtRecording}) {
            m_lists[type] = config.DeviceList(type);
            m_defaults[type] = config.GetDefaultDevice(type);
        }
    }

    // Resets every node before resolving the first, because Resolve can jump ahead to a later node
    // through DefaultID and must not meet a state or device left from the previous pass.
    void Run() {
        for (TNode& node : m_config.m_nodes) {
            node.State = TNode::nsUnresolved;
            node.Device = nullptr;
        }
        for (TNode& node : m_config.m_nodes)
            Resolve(node);
    }

private:
    // False for a node already under resolution: a cycle of DefaultID references, which the
    // asking node answers with the type's default device instead of recursing without end.
    bool Resolve(TNode& node) {
        if (node.State == TNode::nsResolved)
            return true;
        if (node.State == TNode::nsResolving)
            return false;
        // Marked before the fallback is followed, so that a reference back to this node is
        // recognised. With A falling back on B and B on A, resolving A enters B, B finds A still
        // under resolution and takes the default device, and A then takes the device of B.
        node.State = TNode::nsResolving;
        node.Device = AssignedDevice(node);
        if (!node.Device) {
            TNode* fallback =
                node.DefaultID.empty() ? nullptr : Find(node.DeviceType, node.DefaultID);
            if (fallback && Resolve(*fallback))
                node.Device = fallback->Device;
            else
                node.Device = m_defaults[node.DeviceType];
        }
        node.State = TNode::nsResolved;
        return true;
    }

    // Null when the node has no assignment, when there is no list of its type or when the assigned
    // device is not listed; Resolve then goes on to the fallback. The assignment itself is kept,
    // so the device is picked again by a later resolution that finds it listed.
    TRef<IAudioDevice> AssignedDevice(const TNode& node) {
        const TRef<IAudioDeviceList>& list = m_lists[node.DeviceType];
        std::string deviceID = m_config.Assignment(node.DeviceType)->GetValue(node.ID);
        if (deviceID.empty() || !list)
            return nullptr;
        int32_t index = list->IndexOfID(deviceID);
        return index < 0 ? nullptr : list->GetAudioDevice(index);
    }

    // Matches type and ID together, since a playback and a recording node may share an ID, as the
    // two "Default" nodes do. The pointer goes into m_nodes and holds only while no node is added
    // or erased, which is so during a pass.
    TNode* Find(TAudioDeviceType type, const std::string& id) {
        for (TNode& node : m_config.m_nodes)
            if (node.DeviceType == type && node.ID == id)
                return &node;
        return nullptr;
    }

    TAudioDeviceConfig& m_config;
    // Indexed by TAudioDeviceType, like the array below, so the values of that type must stay 0
    // and 1.
    TRef<IAudioDeviceList> m_lists[2];
    TRef<IAudioDevice> m_defaults[2];
};

TAudioDeviceConfig::TAudioDeviceConfig(const TInstanceRef& iInstance)
    : TUpdateObject(iInstance), m_playbackAssignment(TStringsAdapter::Create()),
      m_recordAssignment(TStringsAdapter::Create()) {
    SetChangeMessage("AUDIODEVICECONFIG_CHANGE");
}

void TAudioDeviceConfig::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // The stored assignments are loaded before the nodes are added, so the resolution triggered by
    // adding them already takes them into account.
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        for (TAudioDeviceType type : {adtPlayback, adtRecording})
            if (TRef<IStrings> stored = config->ReadSectionValues(kCategory, SectionOf(type)))
                Assignment(type)->Assign(stored);
    }
    std::string defaults = _("Default devices") + "\\";
    TUpdateBracket bracket(this);
    AddNode(adtPlayback, "Default", "", defaults + _("Default playback device"),
            IPlaybackDevice::IID, true);
    AddNode(adtRecording, "Default", "", defaults + _("Default record device"), IRecordDevice::IID,
            false);
}

TRef<IStrings>& TAudioDeviceConfig::Assignment(TAudioDeviceType iDeviceType) {
    return iDeviceType == adtPlayback ? m_playbackAssignment : m_recordAssignment;
}

TRef<IAudioDeviceList> TAudioDeviceConfig::DeviceList(TAudioDeviceType iDeviceType) {
    if (iDeviceType == adtPlayback)
        return Instance()->GetPlaybackDevices();
    return Instance()->GetRecordDevices();
}

// Sets no change flag, so the caller must hold the update bracket and add cdADCNodes itself.
// Repeated IDs are not rejected; lookups find the first.
void TAudioDeviceConfig::AppendNode(TAudioDeviceType type, S id, S defaultID, S readablePath,
                                    const TGUID& filterGUID) {
    TNode node;
    node.DeviceType = type;
    node.ID = id;
    node.DefaultID = defaultID;
    node.ReadablePath = readablePath;
    node.FilterGUID = filterGUID;
    m_nodes.push_back(std::move(node));
}

void TAudioDeviceConfig::AddNode(TAudioDeviceType iDeviceType, S iID, S iDefaultID, S iReadablePath,
                                 const TGUID& iFilterGUID, bool iAutoAddRegions) {
    TUpdateBracket bracket(this);
    AppendNode(iDeviceType, iID, iDefaultID, iReadablePath, iFilterGUID);
    if (iAutoAddRegions) {
        if (TRef<IStrings> regions = Instance()->GetRegions()) {
            int32_t count = std::min(regions->GetCount(), kMaxRegions);
            // Starts at 1: region 0 gets no node of its own, so a list with a single region adds
            // nothing here.
            for (int32_t n = 1; n < count; ++n) {
                // A region falls back on the same region of the default node, or on its own base
                // node when there is no default. "Player" with default "Default" gives
                // "Player_Region2" falling back on "Default_Region2"; "Default" without one gives
                // "Default_Region2" falling back on "Default".
                std::string defaultID =
                    iDefaultID.empty() ? iID : Format("%s_Region%d", iDefaultID, n);
                AppendNode(iDeviceType, Format("%s_Region%d", iID, n), defaultID,
                           Format("%s\\%s", iReadablePath, regions->GetItem(n)), iFilterGUID);
            }
        }
    }
    AddChangeFlags(cdADCNodes);
}

void TAudioDeviceConfig::DeleteNodesByPrefix(TAudioDeviceType, S iPrefix) {
    TUpdateBracket bracket(this);
    std::erase_if(m_nodes, [&](const TNode& node) { return node.ID.starts_with(iPrefix); });
    AddChangeFlags(cdADCNodes);
}

int32_t TAudioDeviceConfig::GetNodeCount() {
    TReadBracket bracket(this);
    return static_cast<int32_t>(m_nodes.size());
}

void TAudioDeviceConfig::GetNode(int32_t iIndex, TAudioDeviceType& oDeviceType, std::string& oID,
                                 std::string& oDefaultID, std::string& oReadablePath,
                                 TGUID& oFilterGUID) {
    TReadBracket bracket(this);
    if (iIndex < 0 || iIndex >= static_cast<int32_t>(m_nodes.size()))
        throw EListError(Format(_("List index out of bounds (%d)"), iIndex));
    const TNode& node = m_nodes[static_cast<size_t>(iIndex)];
    oDeviceType = node.DeviceType;
    oID = node.ID;
    oDefaultID = node.DefaultID;
    oReadablePath = node.ReadablePath;
    oFilterGUID = node.FilterGUID;
}

TRef<IStrings> TAudioDeviceConfig::GetAssignment(TAudioDeviceType iDeviceType) {
    TReadBracket bracket(this);
    // A copy, so the caller can edit it without the lock; edits take effect only through
    // SetAssignment.
    return Assignment(iDeviceType)->Clone();
}

void TAudioDeviceConfig::SetAssignment(TAudioDeviceType iDeviceType, const TRef<IStrings>& iValue) {
    TUpdateBracket bracket(this);
    if (iValue)
        Assignment(iDeviceType)->Assign(iValue);
    else
        Assignment(iDeviceType)->Clear();
    AddChangeFlags(cdADCAssignment);
}

// An empty iDevice leaves the node unassigned, since AssignedDevice treats an empty value as no
// assignment.
void TAudioDeviceConfig::SetSingleAssignment(TAudioDeviceType iDeviceType, S iID, S iDevice) {
    TUpdateBracket bracket(this);
    Assignment(iDeviceType)->SetValue(iID, iDevice);
    AddChangeFlags(cdADCAssignment);
}

// The first device that is not an INoAudioDevice, else the last entry: a list of a no-audio device
// and a sound card gives the card, a list of only the no-audio device gives that one, and an empty
// list gives null.
TRef<IAudioDevice> TAudioDeviceConfig::GetDefaultDevice(TAudioDeviceType iDeviceType) {
    TReadBracket bracket(this);
    TRef<IAudioDeviceList> list = DeviceList(iDeviceType);
    if (!list)
        return nullptr;
    TReadBracket listBracket(list.get());
    TRef<IAudioDevice> last;
    for (int32_t i = 0, n = list->GetCount(); i < n; ++i) {
        last = list->GetAudioDevice(i);
        if (last && !SupportsIntf<INoAudioDevice>(last))
            return last;
    }
    return last;
}

TRef<INoAudioDevice> TAudioDeviceConfig::GetNoAudioDevice(TAudioDeviceType iDeviceType) {
    TReadBracket bracket(this);
    return m_noAudioDevices[iDeviceType];
}

void TAudioDeviceConfig::UpdateDevices() {
    TUpdateBracket bracket(this);
    std::vector<IAudioDevice*> before;
    for (const TNode& node : m_nodes) before.push_back(node.Device.get());
    Resolve();
    // Comparing by index works because Resolve neither adds, removes nor reorders nodes.
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].Device.get() != before[i]) {
            AddChangeFlags(cdADCDevices);
            break;
        }
}

void TAudioDeviceConfig::UpdateFinishing() {
    TUpdateObject::UpdateFinishing();
    // A bracket that set no flag leaves the devices as they are, so a new method that changes
    // nodes or assignments must add a flag or its change is not resolved.
    if (ChangeFlags() != 0)
        Resolve();
}

void TAudioDeviceConfig::Resolve() {
    TResolution(*this).Run();
}

TRef<IAudioDevice> TAudioDeviceConfig::GetAudioDevice(TAudioDeviceType iDeviceType, S iID) {
    {
        // The inner block ends this read bracket before GetDefaultDevice opens its own. A node
        // that is found returns its device even when that is null; only an unknown ID reaches the
        // default.
        TReadBracket bracket(this);
        for (const TNode& node : m_nodes)
            if (node.DeviceType == iDeviceType && node.ID == iID)
                return node.Device;
    }
    return GetDefaultDevice(iDeviceType);
}

TRef<IPlaybackDevice> TAudioDeviceConfig::GetPlaybackDevice(S iID) {
    return Supports<IPlaybackDevice>(GetAudioDevice(adtPlayback, iID));
}

TRef<IRecordDevice> TAudioDeviceConfig::GetRecordDevice(S iID) {
    return Supports<IRecordDevice>(GetAudioDevice(adtRecording, iID));
}

// Builds a new list on each call from the nodes that AddNode names for the regions. With four
// regions it asks for "_Region1" to "_Region3"; a region without a node contributes the default
// playback device, and without a region list the result is empty.
TRef<IPlaybackDeviceList> TAudioDeviceConfig::GetRegionDevices(S iID) {
    TRef<TPlaybackDeviceList> devices = New<TPlaybackDeviceList>(Instance());
    TRef<IStrings> regions = Instance()->GetRegions();
    int32_t count = regions ? std::min(regions->GetCount(), kMaxRegions) : 1;
    for (int32_t n = 1; n < count; ++n)
        devices->Add(TRef<IInterface>(GetPlaybackDevice(Format("%s_Region%d", iID, n)).get()));
    return devices;
}

} // namespace kestrova
